// LPCM samples for tests: seeded sample values, the bytes a disc packs them into, and the
// WAV data a converter must make of them, each written from the sample values.
//
// Packing, as the model has it: 16-bit samples big-endian, one after the other; 20- and
// 24-bit samples in units of four (two for mono), in stream order, the upper 16 bits of the
// unit's samples big-endian first, then their low bits: one byte each for 24 bits, one
// nibble each for 20 bits, two to a byte, the earlier sample in the high nibble.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::testmux {

struct LpcmLayout {
    int bits = 16;    // 16, 20 or 24
    int rate = 48000; // 48000, 96000, 44100 or 32000
    int channels = 2; // 1 to 8
    // The header's format byte: quantization << 6 | frequency << 4 | channels - 1.
    std::uint8_t fields() const;
};

class LpcmSamples {
public:
    // `frames` is rounded up to whole units and frames.
    LpcmSamples(LpcmLayout layout, std::size_t frames, std::uint32_t seed);

    std::size_t frames() const { return frames_; }
    const std::vector<std::uint8_t>& packed() const { return packed_; }
    // Little-endian: 16-bit as it is, 20- and 24-bit as 24-bit (20-bit in the top bits).
    const std::vector<std::uint8_t>& wavData() const { return wav_; }
    // Packed bytes of whole frames, and WAV bytes of the same frames.
    std::size_t packedBytesPerGroup() const { return packedGroup_; }
    std::size_t wavBytesPerGroup() const { return wavGroup_; }

private:
    std::size_t frames_ = 0;
    std::size_t packedGroup_ = 0;
    std::size_t wavGroup_ = 0;
    std::vector<std::uint8_t> packed_;
    std::vector<std::uint8_t> wav_;
};

} // namespace quorvel::testmux
