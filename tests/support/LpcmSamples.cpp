// The test model of LPCM packing.
#include "tests/support/LpcmSamples.h"

#include <numeric>
#include <stdexcept>

namespace quorvel::testmux {

// Makes sample values from a seed and writes them out twice, as disc-packed bytes and as WAV data.
// Both come straight from the same values, neither from the other, so a converter's output for
// packed() can be compared with wavData(). The constructor does all the work, and the accessors
// only hand out its results.
std::uint8_t LpcmLayout::fields() const {
    int frequency = 0;
    switch (rate) {
    case 48000:
        frequency = 0;
        break;
    case 96000:
        frequency = 1;
        break;
    case 44100:
        frequency = 2;
        break;
    case 32000:
        frequency = 3;
        break;
    default:
        throw std::invalid_argument("no LPCM sampling frequency code for this rate");
    }
    // For 20 bits, 44100 Hz and six channels: 1 << 6 | 2 << 4 | 5 = 0x65.
    return static_cast<std::uint8_t>((bits - 16) / 4 << 6 | frequency << 4 | (channels - 1));
}

LpcmSamples::LpcmSamples(LpcmLayout layout, std::size_t frames, std::uint32_t seed) {
    const auto c = static_cast<std::size_t>(layout.channels);
    const std::size_t unit = layout.bits == 16 ? 1 : layout.channels == 1 ? 2 : 4;
    // The smallest run that ends both a packing unit and a frame. Six channels at 20 bits give
    // lcm(4, 6) = 12 samples or 2 frames, 30 packed bytes and 36 WAV bytes; 5 frames asked for
    // become 6.
    const std::size_t groupSamples = std::lcm(unit, c);
    const std::size_t groupFrames = groupSamples / c;
    frames_ = (frames + groupFrames - 1) / groupFrames * groupFrames;
    packedGroup_ = groupSamples * static_cast<std::size_t>(layout.bits) / 8;
    wavGroup_ = groupSamples * (layout.bits == 16 ? 2 : 3);

    std::uint32_t state = seed * 2654435761u + 1;
    std::vector<std::uint32_t> samples(frames_ * c); // the top `bits` bits of each are used
    for (auto& sample : samples) {
        state = state * 1664525u + 1013904223u;
        sample = state >> (32 - layout.bits);
    }

    // The rounding above makes the sample count a multiple of `unit`, so the inner loops stay in
    // range.
    for (std::size_t first = 0; first < samples.size(); first += unit) {
        const auto shiftToWord = layout.bits - 16;
        for (std::size_t s = first; s < first + unit; ++s) {
            // The 24-bit sample 0x123456 gives 12 34 here and 56 after the unit's other words.
            const std::uint32_t word = samples[s] >> shiftToWord;
            packed_.push_back(static_cast<std::uint8_t>(word >> 8));
            packed_.push_back(static_cast<std::uint8_t>(word));
        }
        if (layout.bits == 24) {
            for (std::size_t s = first; s < first + unit; ++s) {
                packed_.push_back(static_cast<std::uint8_t>(samples[s]));
            }
        } else if (layout.bits == 20) {
            // Units are even at 20 bits, so s + 1 stays in the unit. Low nibbles 5 and A make
            // 0x5A.
            for (std::size_t s = first; s < first + unit; s += 2) {
                packed_.push_back(
                    static_cast<std::uint8_t>((samples[s] & 0xF) << 4 | (samples[s + 1] & 0xF)));
            }
        }
    }

    for (const std::uint32_t sample : samples) {
        // The 20-bit sample 0x12345 becomes 0x123450, written as 50 34 12.
        const std::uint32_t value = layout.bits == 20 ? sample << 4 : sample;
        wav_.push_back(static_cast<std::uint8_t>(value));
        wav_.push_back(static_cast<std::uint8_t>(value >> 8));
        if (layout.bits != 16) {
            wav_.push_back(static_cast<std::uint8_t>(value >> 16));
        }
    }
}

} // namespace quorvel::testmux
