// The title demux: the Demux job over an EVO file and its second file, or over a playlist
// title's clip list, each clip's EVO file read in order into one file per box; the times of
// each part, the warnings that tell where the joined files do not play as the playlist says,
// and the mkvmerge plan. The command line's demux, the film and the window all run it.
#pragma once

#include "commands/DemuxJob.h"
#include "commands/FilmExports.h"
#include "commands/ReadXpl.h"
#include "playlist/Chapters.h"
#include "playlist/Titles.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// What a title demux reads.
struct TitleSource {
    std::string evo;      // an EVO file: the title that plays it, from it and its second file
    std::string playlist; // its labels, languages and chapters; with `title`, its clip list
    std::optional<std::int32_t> title; // the playlist's title, read from its clips' files
    std::string evoFolder;             // where the title's clips lie, with its separator
    // The playlist as read already, when it was; otherwise `playlist` is read once here.
    const PlaylistDocument* document = nullptr;
};

// What a title demux writes, and where.
struct TitleDemuxRequest {
    TitleSource source;
    // The boxes to write, of those the title lists (or, without a title, of every box).
    std::optional<std::vector<BoxId>> streams;
    bool subpictures = true; // subpicture boxes are written at all
    OutputChoice formats;
    std::array<std::string, kStreamKinds.size()> extensions = defaultExtensions();
    std::string outputFolder; // made when missing
    bool continueOption = true;
    // The title's chapters, written before the pass when a path is given.
    std::string chapterFile;
    ChapterFormat chapterFormat = ChapterFormat::MatroskaXml;
    // The mkvmerge option file, written after the job when a path is given, for this film
    // (default: the output folder, the stem and ".mkv"). With it, each clip's part of a
    // video or audio stream is a file of its own (partExtension), placed by placeParts.
    std::string optionFile;
    std::string mkvOutput;
    // Output names from playlist labels made valid UTF-8 (bytes that are not shown as
    // Latin-1, as the window shows them), so that an option file can name every output.
    bool utf8Names = false;
};

// What a title demux tells its face, and the one thing it asks.
class TitleDemuxFace {
public:
    virtual ~TitleDemuxFace() = default;
    virtual void log(const std::string& line) = 0;
    virtual void warning(const std::string& line) = 0;
    // The files the job will read, found before it reads any.
    virtual void sourcesFound(const DemuxSources& sources) { (void)sources; }
    virtual void passStarted() {}
    virtual void passEnded() {}
    // Each block a pass reads, in the file it reads.
    virtual void blockRead(std::int64_t position, std::int64_t size) {
        (void)position;
        (void)size;
    }
    // Read between blocks.
    virtual bool cancelRequested() = 0;
    // The Demux job ended normally, not cancelled; the part times and seam warnings follow.
    virtual void demuxEnded() {}
};

// A title the request names that the playlist does not have, and the like.
class TitleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TitleDemuxResult {
    PlaylistRead title;  // what the playlist gave; titleFound false without one
    DemuxResult demuxed; // empty but for `cancelled` when the job was cancelled
    bool chaptersWritten = false;
    std::optional<MkvmergePlan> plan; // when an option file was asked for, placed per clip
};

// A path an mkvmerge option file must name (the film, its chapters) that is not UTF-8, made
// absolute, raises TitleError naming it: no JSON text can hold it.
void refuseNonUtf8Path(const std::string& path);

// A choice of boxes that names one the title does not list raises TitleError naming it
// ("title 2 has no stream in box a07").
void checkStreamChoice(const PlaylistRead& title, const std::vector<BoxId>& streams);

// The whole title demux: reads the playlist once, finds every clip's file before anything
// is written, tells the face the clip warnings, makes the output folder, writes the chapter
// file, runs the Demux job with each output created at its first payload, tells the face
// the part times, the seam report and the seam warnings, cuts off the frames of a part that
// the next one overlaps, and writes the option file. A title the playlist
// lacks raises TitleError; file errors pass out as the Demux job's do.
TitleDemuxResult runTitleDemux(const TitleDemuxRequest& request, TitleDemuxFace& face);

// "Title_3": the stem of every output of title 3, whatever its clips' files are called.
std::string titleStem(std::int32_t number);

// The job's sources for a title: each clip's EVO file in `evoFolder` (with its separator),
// in clip order, found by clipFiles, which raises FileError for a missing one before anything
// is written; the prefix from the output folder and titleStem.
DemuxSources titleSources(const Title& title, const std::string& evoFolder,
                          std::string_view outputFolder, PathSyntax syntax);

// One warning for each clip whose play starts inside its file (clipTimeBegin other than
// zero): the job writes every file whole.
std::vector<std::string> clipRangeWarnings(const Title& title);

// The seam check of a title demux. In the joined file a stream of the next clip follows the
// end of the clip before; the playlist places it at the clip's titleTimeBegin, plus its
// distance to the clip's first time stamp. One warning for each video or audio output
// where the two differ by more than a second: "a00 DD.stream.00 does not follow on in
// black.EVO: the playlist starts it at 0:00:08.008 of the title, L1_x.EVO ends at
// 0:00:06.006 (+0:00:02.002)". A stream absent from a clip is compared across it, so
// the missing stretch shows. A clip whose titleTimeBegin is no title time is named in a
// warning, and its seams go unchecked.
std::vector<std::string> titleSeamWarnings(const DemuxResult& result, const Title& title);

} // namespace quorvel
