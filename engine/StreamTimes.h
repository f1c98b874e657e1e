// When each stream starts and how long it runs: the first and last PTS of every output slot
// over one pass, kept beside the scanner from the time stamps it reads anyway.
#pragma once

#include "engine/StreamTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

// PTS are 33-bit counts of a 90 kHz clock that wrap around.
inline constexpr std::uint64_t kPtsWrap = std::uint64_t{1} << 33;
inline constexpr std::int64_t kPtsPerSecond = 90000;

// The distance from `from` forward to `to` on the wrapping clock, as a signed count: the
// shorter way round, so a value just past the wrap counts as ahead.
std::int64_t ptsDifference(std::uint64_t from, std::uint64_t to);

// The time stamps of one stream over one pass. A PTS more than a second behind the last
// one starts a new segment (a stream spliced from pieces, or a clock reset); smaller steps
// back are the reordering of video frames and stay in the segment.
struct PtsRecord {
    bool seen = false;
    std::uint64_t firstPts = 0; // the first PTS of the pass
    std::uint64_t lastPts = 0;  // the last PTS read, in file order
    int segments = 0;
    std::uint64_t segmentStart = 0; // first PTS of the current segment
    std::int64_t segmentReach = 0;  // furthest PTS of the current segment, from its start
    std::int64_t closedTicks = 0;   // lengths of the segments before it
    std::int64_t shortestStep = 0;  // the smallest step forward between two PTS: a frame

    void add(std::uint64_t pts);
    // The furthest PTS of the last segment.
    std::uint64_t endPts() const {
        return (segmentStart + static_cast<std::uint64_t>(segmentReach)) % kPtsWrap;
    }
    // The length of all segments together, in 90 kHz ticks.
    std::int64_t lengthTicks() const { return closedTicks + segmentReach; }
};

struct StreamTimes {
    std::array<PtsRecord, kVideoSlots> video{};
    std::array<PtsRecord, kAudioSlots> audio{};
    std::array<PtsRecord, kSubpictureSlots> subpicture{};

    // The record of a slot, or null for a slot outside the kind's table.
    PtsRecord* find(StreamKind kind, int slot);
    const PtsRecord* find(StreamKind kind, int slot) const;
};

// Ticks as whole milliseconds, rounded to the nearest (halves away from zero).
inline constexpr std::int64_t kPtsPerMs = kPtsPerSecond / 1000;
std::int64_t roundedMs(std::int64_t ticks);

// The delay of a stream to video stream 0, in milliseconds rounded to the nearest; nothing
// when either has no PTS.
std::optional<std::int64_t> delayToVideoMs(const StreamTimes& times, StreamKind kind, int slot);

// A clip of a job on the job's video: where its picture starts (ticks) and the record of its
// video stream 0.
struct ClipClock {
    std::int64_t start = 0;
    PtsRecord video;
};

// How far B pictures can make a clip's last picture seem from where its pictures end: the
// picture whose PTS comes last in file order need not be the last one shown.
inline constexpr std::int64_t kReorderMostTicks = kPtsPerSecond / 5;

// Where the next clip's picture starts when its video stream 0 goes on on the clip before's
// clock, as one program cut at a layer break does: its first PTS (`firstPts`) lies within
// kReorderMostTicks of where the clip before's pictures end, and every stream of it keeps the
// distance to the clip before's pictures it had in the program. None for a clip muxed on its
// own, whose clock starts anew: its picture starts where the clip before's pictures end.
// (A length counted from the PTS would be off by the reordering of B pictures there.)
std::optional<std::int64_t> startOnClockBefore(const ClipClock& before, std::uint64_t firstPts);

// "0:00:00.411": a PTS or a tick count as hours, minutes, seconds and `decimals` digits.
std::string ptsClockText(std::int64_t ticks, int decimals);

// "start 0:00:00.411  delay -32 ms  length 1:47:32.1", with "  segments 2" when there are
// more; "no PTS" for a stream without any. The delay is left out when video 0 has no PTS.
std::string streamTimeText(const StreamTimes& times, StreamKind kind, int slot);
// The same for one stream's record and its delay.
std::string streamTimeText(const PtsRecord& record, std::optional<std::int64_t> delayMs);

} // namespace quorvel
