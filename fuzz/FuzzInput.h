// The shape of a fuzz input that is cut into pieces: a count byte, that many 16-bit cut
// offsets (low byte first), then the bytes themselves. The fuzzer chooses the cuts as freely
// as the bytes; a seed made from a plain file needs only a leading 0.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvel::fuzz {

inline constexpr std::size_t kMostCuts = 15;

struct CutInput {
    std::span<const std::uint8_t> bytes;
    // Ascending offsets into `bytes`, each from 0 to its size; repeats give empty pieces.
    std::vector<std::size_t> cuts;

    // The pieces between the cuts, in order; together they are `bytes`.
    std::vector<std::span<const std::uint8_t>> pieces() const {
        std::vector<std::span<const std::uint8_t>> result;
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            result.push_back(bytes.subspan(from, cut - from));
            from = cut;
        }
        result.push_back(bytes.subspan(from));
        return result;
    }
};

inline CutInput cutInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> rest(data, size);
    CutInput input;
    if (rest.empty()) {
        return input;
    }
    const std::size_t count = std::min<std::size_t>(rest[0] & 0x0F, (rest.size() - 1) / 2);
    rest = rest.subspan(1);
    std::vector<std::size_t> raw;
    for (std::size_t i = 0; i < count; ++i) {
        raw.push_back(static_cast<std::size_t>(rest[0] | (rest[1] << 8)));
        rest = rest.subspan(2);
    }
    input.bytes = rest;
    for (const std::size_t cut : raw) {
        input.cuts.push_back(cut % (rest.size() + 1));
    }
    std::sort(input.cuts.begin(), input.cuts.end());
    return input;
}

} // namespace quorvel::fuzz
