// The film job: an EVO file or a disc folder made into one Matroska file. The Demux job
// writes the title's streams in the formats mkvmerge reads, the chapters and the option
// file go beside them in a temporary folder, and mkvmerge makes the film from them.
#pragma once

#include "commands/TitleDemux.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {

struct FilmOptions {
    std::string source; // an EVO file, or a disc folder (its ADV_OBJ/VPLST000.XPL)
    // The Matroska file of one title; or a folder for any number of films, when it ends in a
    // separator or is one already. Empty: each film in outputFolder, named after its title.
    std::string output;
    std::string outputFolder;                  // empty: here
    std::vector<std::int32_t> titles;          // from a disc folder; none: the longest with video
    bool allTitles = false;                    // from a disc folder: every title with video
    std::optional<std::vector<BoxId>> streams; // the boxes to take; none: every one listed
    bool keep = false;                         // keep the temporary folder
    std::string mkvmerge = "mkvmerge";         // the program, found on the PATH
    // What goes into the film. mkvmerge reads no raw LPCM and no raw subpictures: without
    // their conversion those streams stay out of it.
    bool lpcmAsWav = true;      // LPCM converted to WAV
    bool subtitlesAsPgs = true; // subpictures converted to PGS, where the output table has it
    bool chapters = true;       // the title's chapters
};

// The conversions the film's choices ask for: mkvmerge reads LPCM only as WAV and
// subpictures only as PGS.
OutputChoice filmFormats(const FilmOptions& options);

// Where a film stands: the bytes it has moved of those it moves (the demux reads the sources,
// mkvmerge reads what the demux wrote), after `seconds`.
struct FilmProgress {
    std::string step; // "Demux", "mkvmerge"
    std::int64_t done = 0;
    std::int64_t total = 0;
    double seconds = 0;
    int percent() const;
};

// "mkvmerge  52%  0:03:10": the step, the whole film's percentage and its remaining time,
// short enough for the window's progress panel.
std::string filmProgressText(const FilmProgress& progress);

// One track of a film, as the film's report names it.
struct FilmTrack {
    BoxId box;
    std::string type;  // "video", "audio", "subtitles"
    std::string codec; // the stream type ("DD+", "VC-1") or, for subtitles, "PGS"
    std::string name;  // decoded
    std::string language;
    bool isDefault = false;
    bool forced = false;
};

// A film that was made.
struct FilmMade {
    std::optional<std::int32_t> title; // its title's number, when a title plays it
    std::string name;                  // the title's displayName, decoded; else the stem
    std::string file;                  // absolute
    std::vector<FilmTrack> tracks;
    int chapters = 0;
};

// What the job tells its face, and the one thing it asks (cancelRequested: between blocks,
// and while mkvmerge runs at least every 40 ms, whether it writes or not).
class FilmFace : public TitleDemuxFace {
public:
    // A few times a second at most, and whenever the percentage changes.
    virtual void progress(const FilmProgress& progress) = 0;
    // Each film as it is made, before the next one begins.
    virtual void filmMade(const FilmMade& film) { (void)film; }
};

// Why no film was made: mkvmerge missing, no title, mkvmerge's error.
class FilmError : public TitleError {
public:
    using TitleError::TitleError;
};

struct FilmResult {
    std::vector<FilmMade> films; // in the order of the titles
    std::string temporaryFolder; // where the last film's pieces were written (gone unless kept)
    bool made = false;           // every film asked for
    bool cancelled = false;
    int mkvmergeStatus = 0; // of the last film; 1: made, with the warnings shown
};

// The titles a film run makes, in order, each with why: the ones asked for ("as asked"), every
// title with video, or the longest title with video. A title the playlist lacks, one asked
// for twice, or one without video raises FilmError naming it.
struct FilmTitle {
    const Title* title;
    std::string reason;
};
std::vector<FilmTitle> filmTitles(const std::vector<Title>& titles, const FilmOptions& options);

// 'Title 2 "Main Feature", the longest title with video, 2 clips, 1:47:32'.
std::string filmTitleLine(const Title& title, const std::string& reason);

// The film's file name from its title's name: characters a file name cannot hold replaced,
// " (2)" for the second of one name among `taken`; Title_N when the title has no name.
std::string filmFileName(const std::string& name, const std::string& fallbackStem,
                         std::vector<std::string>& taken);

// Runs the whole job: each title in turn. Errors pass out as FilmError (or the Demux job's
// own) after the partial film and, unless kept, the temporary folder are removed; films made
// before stay, and the face was told of each. A cancel removes the film under way too.
FilmResult runFilmJob(const FilmOptions& options, FilmFace& face);

// "mkvmerge is not installed: ..." with how to install it.
std::string mkvmergeMissingText(const std::string& program);

} // namespace quorvel
