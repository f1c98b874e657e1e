// The film job: an EVO file or a disc folder made into one Matroska file. The Demux job
// writes the title's streams in the formats mkvmerge reads, the chapters and the option
// file go beside them in a temporary folder, and mkvmerge makes the film from them.
#pragma once

#include "commands/TitleDemux.h"

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace quorvel {

struct FilmOptions {
    std::string source;                // an EVO file, or a disc folder (its ADV_OBJ/VPLST000.XPL)
    std::string output;                // the Matroska file; empty: the title's stem + ".mkv" in:
    std::string outputFolder;          // where a film without a name goes; empty: here
    std::optional<std::int32_t> title; // from a disc folder; default: the longest with video
    bool keep = false;                 // keep the temporary folder
    std::string mkvmerge = "mkvmerge"; // the program, found on the PATH
    // What goes into the film. mkvmerge reads no raw LPCM and no raw subpictures: without
    // their conversion those streams stay out of it.
    bool lpcmAsWav = true;      // LPCM converted to WAV
    bool subtitlesAsPgs = true; // subpictures converted to PGS, where the output table has it
    bool chapters = true;       // the title's chapters
};

// The conversions the film's choices ask for: mkvmerge reads LPCM only as WAV and
// subpictures only as PGS.
OutputChoice filmFormats(const FilmOptions& options);

// What the job tells its face, and the one thing it asks (cancelRequested: between blocks,
// and while mkvmerge runs at least every 40 ms, whether it writes or not).
class FilmFace : public TitleDemuxFace {
public:
    // The progress line, redrawn: "Demux  42%", "mkvmerge  42%".
    virtual void progress(const std::string& line) = 0;
};

// Why no film was made: mkvmerge missing, no title, mkvmerge's error.
class FilmError : public TitleError {
public:
    using TitleError::TitleError;
};

struct FilmResult {
    std::string film;            // the Matroska file, when made
    std::string temporaryFolder; // where the pieces were written (gone unless kept)
    bool made = false;
    bool cancelled = false;
    int mkvmergeStatus = 0; // 1: made, with the warnings shown
};

// Runs the whole job. Errors pass out as FilmError (or the Demux job's own) after the
// partial film and, unless kept, the temporary folder are removed; a cancel removes them too.
FilmResult runFilmJob(const FilmOptions& options, FilmFace& face);

// "mkvmerge is not installed: ..." with how to install it.
std::string mkvmergeMissingText(const std::string& program);

} // namespace quorvel
