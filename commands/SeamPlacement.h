// Where each clip's part of each stream plays in the film: each clip's picture starts where
// the clips before it end, and each part at its distance to its own clip's first picture,
// so that every frame plays at its source time relative to its clip's video. The mkvmerge
// plan, the film's seam report and the demux's seam warnings are made from these figures.
#pragma once

#include "commands/DemuxJob.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// One clip's part of one stream, placed.
struct PartPlacement {
    std::size_t part = 0; // the clip, counted from 0
    std::string file;     // its file, with a file per part; else the output's
    // Where its first frame plays in the film (ticks), and mkvmerge's --sync for it: for the
    // first part from the film's start, for a later one from the end of the part before it.
    std::int64_t startTicks = 0;
    std::int64_t syncMs = 0;
    // How far it moved from where joining it to the part before would play it (ticks):
    // positive later (a gap), negative earlier (an overlap); none for a stream's first part.
    std::optional<std::int64_t> movedTicks;
    // The part before is cut to this many bytes: its frames that the overlap covers go.
    std::optional<std::uint64_t> cutBefore;
};

struct StreamPlacement {
    BoxId box;
    std::vector<PartPlacement> parts; // of the clips that hold the stream, in order
    bool oneFile = true;              // its parts are joined in one file (no file per part)
};

// A seam between two clips and how much it moved each stream's part after it.
struct SeamShift {
    BoxId box;
    std::string caption;
    std::int64_t movedMs = 0;
    bool joined = false; // the stream's parts are one file: the shift stays in it
};
struct SeamFigures {
    std::size_t seam = 0; // 1 between the first clip and the second
    std::string from;
    std::string to;
    std::vector<SeamShift> shifts; // the audio streams that go on across it
};

struct SeamPlacement {
    // Where each clip's picture starts in the film: the earlier clips' video durations.
    std::vector<std::int64_t> clipStarts;
    std::vector<StreamPlacement> streams; // the video and audio outputs, in the result's order
    std::vector<SeamFigures> seams;
    std::vector<std::string> warnings; // bad input, each naming the stream and the clip
};

// Past this a seam's shift is reported as a warning: lip-sync error shows from about here.
inline constexpr std::int64_t kSeamWarningMs = 40;

// How long a clip's picture lasts in the film (ticks): video stream 0's first to its last
// picture and one picture more, with the pictures its output counted after the last PTS;
// without video stream 0's own clock in the clip, its longest video or audio part. Each
// clip's picture starts where the clips before it end.
std::int64_t clipLength(const DemuxResult& result, std::size_t clip);

// Places every video and audio output's parts. A clip's video duration and a part's length
// come from their PTS (a video part: its first to its last picture and one picture more; an
// audio part: the access units its packets count, each as long as their PTS say). A part
// that would overlap the part before cuts off that part's last frames (a raw file, cut on
// a packet's first unit); a gap stays a gap. A part without PTS, with PTS that run
// backwards, or in a clip whose video has none, follows the part before as when joined.
SeamPlacement placeParts(const DemuxResult& result);

// "seam 1 (L0_main.EVO → L1_main.EVO): a00 +195 ms, a01 -69 ms", one line per seam.
std::vector<std::string> seamReportLines(const SeamPlacement& placement);

// One warning per stream and seam moved by more than kSeamWarningMs. A joined file plays the
// part that much off; with a file per part the film moved it.
std::vector<std::string> seamShiftWarnings(const SeamPlacement& placement);

} // namespace quorvel
