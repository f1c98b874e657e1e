// The first-access-unit pointer, the audio sync words and the video start codes.
#include "engine/UnitStarts.h"

#include "engine/BitReader.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

std::optional<AudioUnitHeader> audioUnitHeader(std::span<const std::uint8_t> substreamHeader) {
    if (substreamHeader.size() < 4) {
        return std::nullopt;
    }
    AudioUnitHeader header;
    header.units = substreamHeader[1];
    const std::size_t pointer = (std::size_t{substreamHeader[2]} << 8) | substreamHeader[3];
    // The pointer counts the header bytes that follow it (LPCM's three, MLP's one).
    const std::size_t after = substreamHeader.size() - 4;
    if (header.units > 0 && pointer >= 1 + after) {
        header.firstUnit = pointer - 1 - after;
    }
    return header;
}

bool opensAudioUnit(StreamType type, std::span<const std::uint8_t> bytes) {
    // The word's bytes that the stretch holds, matched against its first ones.
    const auto starts = [bytes](std::uint32_t word, std::size_t size) {
        const std::size_t n = std::min(bytes.size(), size);
        return n == 0 || bigEndianAt(bytes, 0, n) == word >> (8 * (size - n));
    };
    switch (type) {
    case StreamType::DD:
    case StreamType::DDPlus:
        return starts(kAc3Sync, 2);
    case StreamType::DtsHd:
        return starts(kDtsCoreSync, 4) || starts(kDtsSubstreamSync, 4);
    default:
        return true;
    }
}

void MajorSyncWalk::start(std::size_t at) {
    toNext_ = at;
    high_.reset();
    passed_ = 0;
    lost_ = false;
}

std::optional<std::size_t> MajorSyncWalk::find(std::span<const std::uint8_t> data) {
    // The shortest unit: its two length bytes, two of timing, and a substream's directory.
    constexpr std::size_t kShortestUnit = 6;
    const std::size_t n = data.size();
    std::size_t i = 0;
    if (lost_) {
        return std::nullopt;
    }
    if (high_ && n > 0) {
        const std::size_t length = mlpUnitLength(*high_, data[0]);
        high_.reset();
        if (length < kShortestUnit) {
            lost_ = true;
            return std::nullopt;
        }
        toNext_ = length - 1;
    }
    while (!high_) {
        if (toNext_ >= n - i) {
            toNext_ -= n - i;
            return std::nullopt;
        }
        i += toNext_;
        toNext_ = 0;
        if (i + 8 <= n && (bigEndianAt(data, i + 4, 4) == kTrueHdSync ||
                           bigEndianAt(data, i + 4, 4) == kMlpSync)) {
            return i;
        }
        ++passed_;
        if (i + 1 == n) {
            high_ = data[i];
            return std::nullopt;
        }
        toNext_ = mlpUnitLength(data[i], data[i + 1]);
        if (toNext_ < kShortestUnit) {
            lost_ = true;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

namespace {

bool isPicture(StreamType type, std::uint8_t code) {
    switch (type) {
    case StreamType::Mpeg2Video:
        return code == 0x00;
    case StreamType::H264Video:
        return (code & 0x1F) == 9;
    case StreamType::Vc1Video:
        return code == 0x0D;
    default:
        return false;
    }
}

// Hands each start code of the stretch (00 00 01 and its code byte) to `seen(code, at)`, `at`
// the place of its first 00 (below 0 where it began in the stretch before), until `seen`
// returns true; then returns true with `history` cleared. `history` carries the last three
// bytes from one stretch to the next, so a start code cut anywhere is found once.
template <typename Seen>
bool forEachStartCode(std::uint32_t& history, std::span<const std::uint8_t> data, Seen&& seen) {
    const std::size_t n = data.size();
    // A start code whose code byte is among the first three bytes began before them.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, n); ++i) {
        // history holds the three bytes before data[i] in its low 24 bits.
        if ((history & 0xFFFFFF) == 0x000001 && seen(data[i], static_cast<std::ptrdiff_t>(i) - 3)) {
            history = 0;
            return true;
        }
        history = (history << 8) | data[i];
    }
    if (n < 3) {
        return false;
    }
    // The rest: each 01 at j with two 00 before it and its code byte inside the stretch. The
    // search runs over whole parts, so it goes at memchr's pace, not byte by byte.
    const std::uint8_t* begin = data.data();
    for (std::size_t j = 2; j + 1 < n;) {
        const void* found = std::memchr(begin + j, 0x01, n - 1 - j);
        if (found == nullptr) {
            break;
        }
        j = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - begin);
        if (begin[j - 1] == 0 && begin[j - 2] == 0 &&
            seen(begin[j + 1], static_cast<std::ptrdiff_t>(j) - 2)) {
            history = 0;
            return true;
        }
        ++j;
    }
    history =
        (std::uint32_t{begin[n - 3]} << 16) | (std::uint32_t{begin[n - 2]} << 8) | begin[n - 1];
    return false;
}

} // namespace

bool opensSequence(StreamType type, std::uint8_t code) {
    switch (type) {
    case StreamType::Mpeg2Video:
        return code == 0xB3;
    case StreamType::Vc1Video:
        return code == 0x0F;
    case StreamType::H264Video:
        return (code & 0x1F) == 7;
    default:
        return false;
    }
}

std::optional<std::ptrdiff_t> findEntryPoint(StreamType type, std::uint32_t& history,
                                             std::span<const std::uint8_t> data) {
    std::optional<std::ptrdiff_t> entry;
    forEachStartCode(history, data, [&](std::uint8_t code, std::ptrdiff_t at) {
        if (opensSequence(type, code)) {
            entry = at;
        }
        return entry.has_value();
    });
    return entry;
}

std::size_t countPictures(StreamType type, std::uint32_t& history,
                          std::span<const std::uint8_t> data) {
    std::size_t count = 0;
    forEachStartCode(history, data, [&](std::uint8_t code, std::ptrdiff_t) {
        count += isPicture(type, code) ? 1U : 0U;
        return false;
    });
    return count;
}

} // namespace quorvel
