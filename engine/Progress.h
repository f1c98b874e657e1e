// Progress of a pass: when to report, repaint and stop early, and the texts it shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

enum class Mode { Detect = 0, Write = 1 };

inline constexpr std::size_t kBlockSize = 65536;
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

// Remaining time in days: elapsed x size / position, less elapsed.
double remainingDays(double elapsedDays, std::int64_t position, std::int64_t size);

// A duration in days shown like a time of day in a locale's time pattern (h, hh, H, HH,
// m, mm, s, ss, AP/ap/A/a, quoted text; time zone fields are left out). Only the fraction
// of a day is shown, and a 12-hour pattern shows under one hour as 12 o'clock.
std::string formatTimeOfDay(double days, std::string_view pattern);

inline constexpr std::string_view kDefaultLongTimeFormat = "h:mm:ss";

// The remaining time of a pass shown in a time pattern: "0:41:20".
std::string remainingTimeText(double elapsedDays, std::int64_t position, std::int64_t size,
                              std::string_view pattern = kDefaultLongTimeFormat);

// "Reading FEATURE_1.EVO 8/6000 Mbytes, Remaining time: 0:41:20"
std::string progressLine(Mode mode, std::string_view fileName, std::int64_t position,
                         std::int64_t size, std::string_view remaining);

// Days since 30 December 1899, local time, with the time of day as the fraction.
double nowInDays();

} // namespace quorvel
