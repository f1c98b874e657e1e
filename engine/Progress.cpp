// The remaining-time estimate, the progress line, a duration shown in the locale's time
// pattern, and the clock counted in days.
#include "engine/Progress.h"

#include "platform/AsciiText.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace quorvel {

double remainingDays(double elapsedDays, std::int64_t position, std::int64_t size) {
    if (position <= 0) {
        return 0.0;
    }
    const double total = elapsedDays * static_cast<double>(size) / static_cast<double>(position);
    return total - elapsedDays;
}

std::string remainingTimeText(double elapsedDays, std::int64_t position, std::int64_t size,
                              std::string_view pattern) {
    return formatTimeOfDay(remainingDays(elapsedDays, position, size), pattern);
}

namespace {

std::string twoDigits(int value) {
    // Appended rather than "0" + a temporary, which GCC 12 at -O3 takes for an overlapping
    // copy (a false -Wrestrict).
    std::string digits(value < 10 ? "0" : "");
    digits += std::to_string(value);
    return digits;
}

// Length of the run of the same character at the start of the text.
std::size_t runLength(std::string_view text) {
    std::size_t n = 1;
    while (n < text.size() && text[n] == text[0]) {
        ++n;
    }
    return n;
}

} // namespace

std::string formatTimeOfDay(double days, std::string_view pattern) {
    // Like a date-time's time of day: the fraction of the day, without its sign, to the
    // millisecond; the seconds shown drop the milliseconds.
    const double fraction = std::fabs(days - std::trunc(days));
    const auto milliseconds = std::llround(fraction * 86400000.0) % 86400000;
    const long long seconds = milliseconds / 1000;
    const int hours = static_cast<int>(seconds / 3600);
    const int minutes = static_cast<int>(seconds / 60 % 60);
    const int secs = static_cast<int>(seconds % 60);

    bool twelveHour = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '\'') {
            const auto close = pattern.find('\'', i + 1);
            i = close == std::string_view::npos ? pattern.size() : close;
        } else if (pattern[i] == 'a' || pattern[i] == 'A') {
            twelveHour = true;
        }
    }
    const int twelve = hours % 12 == 0 ? 12 : hours % 12;

    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        const std::string_view rest = pattern.substr(i);
        if (c == '\'') {
            const auto close = pattern.find('\'', i + 1);
            const auto end = close == std::string_view::npos ? pattern.size() : close;
            out.append(pattern.substr(i + 1, end - i - 1));
            i = end + 1;
            continue;
        }
        if (upperAscii(rest.substr(0, 2)) == "AP") {
            const bool upper = c == 'A';
            out += hours < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
            i += 2;
            continue;
        }
        const std::size_t run = runLength(rest);
        switch (c) {
        case 'h':
        case 'H': {
            const int value = (c == 'h' && twelveHour) ? twelve : hours;
            out += run >= 2 ? twoDigits(value) : std::to_string(value);
            break;
        }
        case 'm':
            out += run >= 2 ? twoDigits(minutes) : std::to_string(minutes);
            break;
        case 's':
            out += run >= 2 ? twoDigits(secs) : std::to_string(secs);
            break;
        case 'a':
        case 'A':
            out += hours < 12 ? (c == 'A' ? "AM" : "am") : (c == 'A' ? "PM" : "pm");
            break;
        case 't':
        case 'z':
            // Zone and fractions of a second mean nothing for a duration; drop the field
            // with the blank before it.
            if (!out.empty() && out.back() == ' ') {
                out.pop_back();
            }
            break;
        default:
            out.append(run, c);
            break;
        }
        i += run;
    }
    return out;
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

double nowInDays() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
    const auto offset = static_cast<double>(_mkgmtime(&local) - t);
#else
    localtime_r(&t, &local);
    const auto offset = static_cast<double>(local.tm_gmtoff);
#endif
    const auto micros = duration_cast<microseconds>(now.time_since_epoch() % seconds(1)).count();
    // Local time as seconds since the Unix epoch, then moved to the 1899-12-30 epoch.
    const double localSeconds = static_cast<double>(t) + offset + static_cast<double>(micros) / 1e6;
    return localSeconds / 86400.0 + 25569.0;
}

} // namespace quorvel
