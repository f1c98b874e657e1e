// Progress of a pass: when to report, repaint and stop early, and the texts it shows.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

enum class Mode { Detect = 0, Write = 1 };

inline constexpr std::size_t kBlockSize = 65536;
// The buffer a pass reads its blocks into, and the playlist reader its chunks.
using ReadBufferType = std::array<std::uint8_t, kBlockSize>;
inline constexpr std::int64_t kMebibyte = 1048576;
inline constexpr std::int64_t kProgressInterval = 4 * kMebibyte;
inline constexpr std::int64_t kRepaintInterval = 64 * kMebibyte;
inline constexpr std::int64_t kFastCheckLimit = 300000000;

// Whole mebibytes, remainder dropped.
constexpr std::int64_t mebibytes(std::int64_t bytes) {
    return bytes / kMebibyte;
}

constexpr bool isProgressPoint(std::int64_t position) {
    return position % kProgressInterval == 0;
}
constexpr bool isRepaintPoint(std::int64_t position) {
    return position % kRepaintInterval == 0;
}
constexpr bool fastCheckStops(Mode mode, bool fastCheckOn, std::int64_t position) {
    return mode == Mode::Detect && fastCheckOn && position > kFastCheckLimit;
}

// The remaining time of a pass in seconds: elapsed x size / position, less elapsed.
double remainingSeconds(double elapsedSeconds, std::int64_t position, std::int64_t size);

// A duration as hours, minutes and seconds, "0:05:30" or "25:00:00": the hours unpadded and
// never wrapped, the fraction of a second dropped, nothing below zero.
std::string durationText(double seconds);

// The remaining time of a pass: "0:41:20".
std::string remainingTimeText(double elapsedSeconds, std::int64_t position, std::int64_t size);

// "Reading FEATURE_1.EVO 8/6000 Mbytes, Remaining time: 0:41:20"
std::string progressLine(Mode mode, std::string_view fileName, std::int64_t position,
                         std::int64_t size, std::string_view remaining);

} // namespace quorvel
