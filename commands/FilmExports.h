// What a film is made of beside its streams, built from the results of the Demux job and
// Read XPL: the chapter file, the stream times of each part and the seam check, and the
// mkvmerge option file. The faces only show these.
#pragma once

#include "commands/DemuxJob.h"
#include "commands/MkvmergeOptions.h"
#include "commands/ReadXpl.h"
#include "commands/SeamPlacement.h"
#include "playlist/Chapters.h"

#include <string>
#include <vector>

namespace quorvel {

// The title's chapters; none without a title. A chapter whose time cannot be read at the
// TitleSet's rate raises PlaylistError naming it.
std::vector<Chapter> playlistChapters(const PlaylistRead& title);

// The chapter file's text, names in the TitleSet's defaultLanguage.
std::string chapterFileText(const PlaylistRead& title, const std::vector<Chapter>& chapters,
                            ChapterFormat format);

// Writes the title's chapters to `path`; a title without chapters (or no title) writes no
// file and returns false. A chapter time that cannot be read raises before anything is
// written.
bool writeChapterFile(const PlaylistRead& title, const std::string& path, ChapterFormat format);

// For each part, "FEATURE_1.EVO:" and a line for every output whose stream has a time
// stamp in it: "  a02 DTSHD.stream.02  start 0:00:00.411  delay -32 ms  length 1:47:32.1".
std::vector<std::string> partTimeLines(const DemuxResult& result);

// The option file's contents, and a warning for each output left out of it.
struct MkvmergePlan {
    MkvmergeJob job;
    std::vector<std::string> warnings;
};

// Every written output mkvmerge reads (by its row), named, with languages and flags by
// nameFilmTracks; with a file per part each video and audio part placed as `placement`
// (placeParts of the same result) says and appended to the part before, otherwise its one file at
// its delay in the first part; the chapter file when there is one and the playlist's title. Files
// are named by absolute paths. An output mkvmerge cannot read, one its writer says holds nothing
// (no display set, no sample, no byte), or one whose name is not UTF-8 (no JSON text can hold it)
// is left out with a warning naming `optionFile`.
MkvmergePlan mkvmergePlan(const DemuxResult& result, const SeamPlacement& placement,
                          const PlaylistRead& title, const std::string& mkvOutput,
                          const std::string& chapterFile, const std::string& optionFile);

// The name a film gives a box's track: the playlist's description (decoded when the option
// file is written), else the name from the stream's own details ("DD+ 5.1"), which may be
// none. Internal captions ("DD+.stream.00") never name a track.
std::string filmTrackName(const PlaylistRead& title, BoxId box, const std::string& fromDetails);

// Names the plan's tracks (each input's name so far is its details' name) and sets their
// languages and default flags: the video in the
// TitleSet's defaultLanguage and default; exactly one default audio track, the first in that
// language, else the first; no default subtitle track.
void nameFilmTracks(MkvmergeJob& job, const PlaylistRead& title);

// Writes text to a file created anew; errors carry the file's name and the reason.
void writeTextFile(const std::string& path, const std::string& text);

} // namespace quorvel
