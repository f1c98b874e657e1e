// The LPCM sub-stream header's format fields, and the regrouping of its big-endian sample
// groups into the little-endian order of a WAV data chunk.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// The three header bytes between the sub-stream header and the samples:
//
//   byte 0   emphasis, mute, reserved, frame number   (changes from packet to packet)
//   byte 1   bits 7-6 quantization: 0 = 16, 1 = 20, 2 = 24 bits, 3 reserved
//            bits 5-4 sampling frequency: 0 = 48, 1 = 96, 2 = 44.1, 3 = 32 kHz
//            bit 3 reserved, bits 2-0 channels - 1
//   byte 2   dynamic range control                     (changes from packet to packet)
using LpcmHeaderBytes = std::array<std::uint8_t, 3>;

struct LpcmFormat {
    int bitsPerSample = 16; // 16, 20 or 24
    int sampleRate = 48000;
    int channels = 2; // 1 to 8
    bool operator==(const LpcmFormat&) const = default;

    // Samples of one unit as the stream packs it: 20- and 24-bit samples come in units of
    // four (two for mono), their upper 16 bits first and the remaining bits gathered after
    // them; 16-bit samples stand alone.
    std::size_t unitSamples() const;
    // Samples of the smallest run of whole units that is also whole frames: what the
    // conversion takes at a time.
    std::size_t groupSamples() const;
    std::size_t packedGroupBytes() const;
    // Bytes of the same group in the WAV: 16-bit stays 16-bit, 20- and 24-bit become 24-bit.
    std::size_t wavGroupBytes() const;
    int wavBitsPerSample() const { return bitsPerSample == 16 ? 16 : 24; }
    std::size_t wavFrameBytes() const;
};

// The format the header states, or nothing for the reserved quantization value.
std::optional<LpcmFormat> lpcmFormatOf(const LpcmHeaderBytes& header);

// "24-bit 96 kHz 6 channels"; nothing (the reserved quantization) as "an unknown format".
std::string describeLpcmFormat(const std::optional<LpcmFormat>& format);

// The instructions the regrouping of 20- and 24-bit samples can use, slowest first.
enum class LpcmKernel : std::uint8_t { Portable, Ssse3, Avx2, Avx512Vbmi };

// The kernels this processor and system can run, Portable first and the fastest last.
std::vector<LpcmKernel> lpcmKernels();

// Turns a stream's payload, cut anywhere, into WAV sample bytes. A group cut by the end of a
// stretch is held until the next stretch completes it.
class LpcmRegrouper {
public:
    // With the fastest kernel this processor has.
    explicit LpcmRegrouper(const LpcmFormat& format);
    LpcmRegrouper(const LpcmFormat& format, LpcmKernel kernel);

    // Most WAV bytes that a stretch of n bytes can complete.
    std::size_t mostOutput(std::size_t n) const { return (n / packedGroup_ + 1) * wavGroup_; }
    // Writes the WAV bytes of every group that the held bytes and this stretch complete to
    // `out`, which has room for mostOutput(n) bytes; returns how many.
    std::size_t convert(const std::uint8_t* data, std::size_t n, std::uint8_t* out);
    // Bytes of an unfinished group, waiting for the rest of it.
    std::size_t heldBytes() const { return held_; }

    // Regroups `units` whole units (of the format's unitSamples()) from `in` to `out`.
    using UnitConverter = void (*)(const std::uint8_t* in, std::size_t units, std::uint8_t* out);

private:
    void convertGroups(const std::uint8_t* data, std::size_t groups, std::uint8_t* out) const;

    UnitConverter units_;
    std::size_t unitsPerGroup_;
    std::size_t packedGroup_;
    std::size_t wavGroup_;
    std::array<std::uint8_t, 84> group_{}; // the largest group: 24 bits, 7 channels, 28 samples
    std::size_t held_ = 0;
};

} // namespace quorvel
