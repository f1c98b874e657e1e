// What quorvel-cli gives the muxer beside the streams: the title's chapter file and the
// stream times of each part, the mkvmerge option file.
#pragma once

#include "cli/Terminal.h"
#include "playlist/Chapters.h"
#include "playlist/TitleStage.h"

#include <string>
#include <vector>

namespace quorvel::cli {

// What Read XPL found for the EVO file: the title stage's results, the title's own lines
// and the attributes of its TitleSet.
struct TitleRead {
    bool found = false;
    RecordingSink sink;
    std::vector<TagLine> lines; // the title's lines; empty when no title plays the file
    std::string PlaylistTitle;
    std::string timeBase;
    std::string defaultLanguage;
};

// "xml" or "ogm"; anything else is a usage error.
ChapterFormat parseChapterFormat(const std::string& name);

// Writes the title's chapters to `path` (nothing when `path` is empty). A title without
// chapters, or no title at all, writes no file and says so on standard error; a chapter
// whose time cannot be read raises PlaylistError before anything is written.
void writeChapterFile(const TitleRead& title, const std::string& path, ChapterFormat format);

// After a demux: each part's start, delay and length of every written stream, and a warning
// on standard error for each stream whose second part does not follow on from the first.
void reportPartTimes(TerminalFace& face, const std::vector<std::string>& partNames);

// After a demux: the option file for mkvmerge naming every written output it reads, with
// the playlist's names and languages, the first part's delays, the chapter file and the
// title; outputs it cannot read are named in a warning on standard error.
void writeMkvmergeOptions(const TerminalFace& face, const Catalogue& catalogue,
                          const TitleRead& title, const std::string& optionFile,
                          const std::string& mkvOutput, const std::string& chapterFile);

// Writes text to a file created anew; errors carry the file's name and the reason.
void writeTextFile(const std::string& path, const std::string& text);

} // namespace quorvel::cli
