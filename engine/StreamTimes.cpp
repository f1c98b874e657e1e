// The per-stream time stamp record and the texts made from it.
#include "engine/StreamTimes.h"

#include <array>
#include <cstdio>

namespace quorvel {

namespace {

constexpr std::int64_t kHalfWrap = static_cast<std::int64_t>(kPtsWrap / 2);

} // namespace

std::int64_t ptsDifference(std::uint64_t from, std::uint64_t to) {
    // The unsigned subtraction may run below zero, but kPtsWrap divides 2^64, so the remainder is
    // still right: from 10 ticks before the wrap to 5 after it gives 15. The other way round gives
    // kPtsWrap - 15, which the next line turns into -15.
    const auto forward = static_cast<std::int64_t>((to - from) % kPtsWrap);
    return forward >= kHalfWrap ? forward - static_cast<std::int64_t>(kPtsWrap) : forward;
}

void PtsRecord::add(std::uint64_t pts) {
    if (!seen) {
        seen = true;
        firstPts = lastPts = segmentStart = pts;
        segments = 1;
        return;
    }
    const std::int64_t step = ptsDifference(lastPts, pts);
    // Zero means no step is known yet, so repeated stamps and steps back must not get in.
    if (step > 0 && (shortestStep == 0 || step < shortestStep)) {
        shortestStep = step;
    }
    // This compares with the last PTS in file order. A step back of exactly one second still stays
    // in the segment.
    if (step < -kPtsPerSecond) {
        // The closing segment's reach is banked before it is reset, so the jump between two
        // segments adds nothing to the length.
        closedTicks += segmentReach;
        ++segments;
        segmentStart = pts;
        segmentReach = 0;
    } else if (const std::int64_t reach = ptsDifference(segmentStart, pts); reach > segmentReach) {
        // The reach only grows: after stamps 0, 7200 and 3600 it stays 7200, while lastPts becomes
        // 3600.
        segmentReach = reach;
    }
    lastPts = pts;
}

PtsRecord* StreamTimes::find(StreamKind kind, int slot) {
    return slotOf(kind, slot, video, audio, subpicture);
}

const PtsRecord* StreamTimes::find(StreamKind kind, int slot) const {
    return slotOf(kind, slot, video, audio, subpicture);
}

std::int64_t roundedMs(std::int64_t ticks) {
    // Division truncates toward zero, so the half takes the sign of the ticks: 135 gives 180 / 90
    // = 2, and -135 gives -2.
    const std::int64_t half = ticks < 0 ? -kPtsPerMs / 2 : kPtsPerMs / 2;
    return (ticks + half) / kPtsPerMs;
}

std::optional<std::int64_t> delayToVideoMs(const StreamTimes& times, StreamKind kind, int slot) {
    const PtsRecord* stream = times.find(kind, slot);
    const PtsRecord& video = times.video[0];
    if (stream == nullptr || !stream->seen || !video.seen) {
        return std::nullopt;
    }
    return roundedMs(ptsDifference(video.firstPts, stream->firstPts));
}

std::optional<std::int64_t> startOnClockBefore(const ClipClock& before, std::uint64_t firstPts) {
    const PtsRecord& video = before.video;
    // With more than one segment, the distance from firstPts to endPts() no longer lies on one
    // clock.
    if (!video.seen || video.segments != 1) {
        return std::nullopt;
    }
    // endPts() is where the furthest picture starts, so one shortest step is taken off: with steps
    // of 3003, a next PTS 3003 ticks after it gives a gap of 0.
    const std::int64_t gap = ptsDifference(video.endPts(), firstPts) - video.shortestStep;
    if (gap < -kReorderMostTicks || gap > kReorderMostTicks) {
        return std::nullopt;
    }
    return before.start + ptsDifference(video.firstPts, firstPts);
}

std::string ptsClockText(std::int64_t ticks, int decimals) {
    std::int64_t perSecond = 1;
    for (int i = 0; i < decimals; ++i) {
        perSecond *= 10;
    }
    const std::int64_t magnitude = ticks < 0 ? -ticks : ticks;
    // Rounding comes before the split into fields, so it carries: 5399999 ticks at one decimal
    // make 600 tenths, shown as 0:01:00.0, not 0:00:59 with ten tenths.
    const std::int64_t units = (magnitude * perSecond + kPtsPerSecond / 2) / kPtsPerSecond;
    const std::int64_t seconds = units / perSecond;
    std::array<char, 48> text{};
    std::snprintf(text.data(), text.size(), "%s%lld:%02lld:%02lld", ticks < 0 ? "-" : "",
                  static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
    std::string result = text.data();
    if (decimals > 0) {
        const std::string fraction = std::to_string(units % perSecond);
        result += '.';
        // Leading zeros keep the place value: 7 units at three decimals become "007".
        result.append(static_cast<std::size_t>(decimals) - fraction.size(), '0');
        result += fraction;
    }
    return result;
}

std::string streamTimeText(const StreamTimes& times, StreamKind kind, int slot) {
    const PtsRecord* record = times.find(kind, slot);
    if (record == nullptr) {
        return "no PTS";
    }
    return streamTimeText(*record, delayToVideoMs(times, kind, slot));
}

std::string streamTimeText(const PtsRecord& record, std::optional<std::int64_t> delayMs) {
    if (!record.seen) {
        return "no PTS";
    }
    std::string text = "start " + ptsClockText(static_cast<std::int64_t>(record.firstPts), 3);
    if (delayMs) {
        text += "  delay " + std::to_string(*delayMs) + " ms";
    }
    text += "  length " + ptsClockText(record.lengthTicks(), 1);
    if (record.segments > 1) {
        text += "  segments " + std::to_string(record.segments);
    }
    return text;
}

} // namespace quorvel
