// The title demux: the Demux job over a playlist title's clip list, each clip's EVO file
// read in order into one file per box, and the warnings that tell where the joined files
// do not play as the playlist says.
#pragma once

#include "commands/DemuxJob.h"
#include "playlist/Titles.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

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
