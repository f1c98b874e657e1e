// The remaining-time estimate, the progress line and a duration as hours, minutes and
// seconds.
#include "engine/Progress.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

double remainingSeconds(double elapsedSeconds, std::int64_t position, std::int64_t size) {
    if (position <= 0) {
        return 0.0;
    }
    const double total = elapsedSeconds * static_cast<double>(size) / static_cast<double>(position);
    return total - elapsedSeconds;
}

namespace {

std::string twoDigits(long long value) {
    std::string digits(value < 10 ? "0" : "");
    digits += std::to_string(value);
    return digits;
}

} // namespace

std::string durationText(double seconds) {
    // Rounded to the millisecond first, so that 59.9996 s reads as a whole minute; beyond a
    // million hours the estimate says nothing and the text stays that wide.
    constexpr double kLongest = 3600.0 * 1e6;
    const double bounded = std::isnan(seconds) ? 0.0 : std::clamp(seconds, 0.0, kLongest);
    const long long whole = std::llround(bounded * 1000.0) / 1000;
    std::string text = std::to_string(whole / 3600);
    text += ':';
    text += twoDigits(whole / 60 % 60);
    text += ':';
    text += twoDigits(whole % 60);
    return text;
}

std::string remainingTimeText(double elapsedSeconds, std::int64_t position, std::int64_t size) {
    return durationText(remainingSeconds(elapsedSeconds, position, size));
}

std::string progressLine(Mode mode, std::string_view fileName, std::int64_t position,
                         std::int64_t size, std::string_view remaining) {
    std::string line = mode == Mode::Detect ? "Reading " : "Demuxing ";
    line += fileName;
    line += ' ';
    line += std::to_string(mebibytes(position));
    line += '/';
    line += std::to_string(mebibytes(size));
    line += " Mbytes, Remaining time: ";
    line += remaining;
    return line;
}

} // namespace quorvel
