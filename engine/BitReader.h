// Bits of a header, most significant first, for the stream parsers: a read past the end sets
// `over` and gives zeros, so a parser reads its fields straight on and asks once at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvel {

class BitReader {
public:
    explicit BitReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint32_t bits(int n) {
        std::uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            value <<= 1;
            if (position_ >= bytes_.size() * 8) {
                over = true;
                continue;
            }
            value |= (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u;
            ++position_;
        }
        return value;
    }
    bool flag() { return bits(1) != 0; }
    void skip(std::size_t n) {
        position_ += n;
        if (position_ > bytes_.size() * 8) {
            position_ = bytes_.size() * 8;
            over = true;
        }
    }
    // Exp-Golomb codes: more than 31 leading zeros is no value a header field can take.
    std::uint32_t ue() {
        int zeros = 0;
        while (bits(1) == 0) {
            if (over || ++zeros > 31) {
                over = true;
                return 0;
            }
        }
        return zeros == 0 ? 0 : (1u << zeros) - 1 + bits(zeros);
    }
    std::int32_t se() {
        const std::uint32_t code = ue();
        const auto magnitude = static_cast<std::int32_t>((code + 1) / 2);
        return (code & 1) != 0 ? magnitude : -magnitude;
    }
    std::size_t position() const { return position_; }

    bool over = false;

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// The `count` bytes from `at` on as one big-endian number (at most four; the caller has checked
// that they are there).
inline std::uint32_t bigEndianAt(std::span<const std::uint8_t> bytes, std::size_t at,
                                 std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

// The offset of the first byte after the next 00 00 01 at or after `from`; none at the end.
inline std::optional<std::size_t> afterStartCode(std::span<const std::uint8_t> bytes,
                                                 std::size_t from) {
    for (std::size_t i = from; i + 3 <= bytes.size(); ++i) {
        if (bytes[i + 2] > 1) {
            i += 2; // no start code prefix can end at i + 2 or before
            continue;
        }
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            return i + 3;
        }
    }
    return std::nullopt;
}

// A unit's bytes with the emulation prevention bytes (the 03 of 00 00 03, which H.264 and
// VC-1 insert so that no start code appears inside a unit) taken out.
inline std::vector<std::uint8_t> unescapedUnit(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> payload;
    payload.reserve(bytes.size());
    int zeros = 0;
    for (const std::uint8_t b : bytes) {
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        payload.push_back(b);
    }
    return payload;
}

} // namespace quorvel
