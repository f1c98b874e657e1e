// LPCM formats and the regrouping of their samples.
#include "outputs/LpcmFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <tmmintrin.h>
#endif

namespace quorvel {

namespace {

constexpr std::array<int, 4> kSampleRates{48000, 96000, 44100, 32000};

std::string rateText(int rate) {
    const std::string kilohertz = std::to_string(rate / 1000);
    return rate % 1000 == 0 ? kilohertz : kilohertz + "." + std::to_string(rate % 1000 / 100);
}

} // namespace

std::size_t LpcmFormat::unitSamples() const {
    if (bitsPerSample == 16) {
        return 1;
    }
    return channels == 1 ? 2 : 4;
}

std::size_t LpcmFormat::groupSamples() const {
    const auto c = static_cast<std::size_t>(channels);
    return std::lcm(unitSamples(), c);
}

std::size_t LpcmFormat::packedGroupBytes() const {
    const std::size_t samples = groupSamples();
    switch (bitsPerSample) {
    case 20:
        return samples * 5 / 2; // a 16-bit word and a nibble per sample
    case 24:
        return samples * 3; // a 16-bit word and a byte per sample
    default:
        return samples * 2;
    }
}

std::size_t LpcmFormat::wavGroupBytes() const {
    return groupSamples() * static_cast<std::size_t>(wavBitsPerSample() / 8);
}

std::size_t LpcmFormat::wavFrameBytes() const {
    return static_cast<std::size_t>(channels) * static_cast<std::size_t>(wavBitsPerSample() / 8);
}

std::optional<LpcmFormat> lpcmFormatOf(const LpcmHeaderBytes& header) {
    const std::uint8_t fields = header[1];
    const int quantization = fields >> 6;
    if (quantization == 3) {
        return std::nullopt;
    }
    LpcmFormat format;
    format.bitsPerSample = 16 + 4 * quantization;
    format.sampleRate = kSampleRates[(fields >> 4) & 3];
    format.channels = (fields & 7) + 1;
    return format;
}

std::string describeLpcmFormat(const std::optional<LpcmFormat>& format) {
    if (!format) {
        return "an unknown format";
    }
    return std::to_string(format->bitsPerSample) + "-bit " + rateText(format->sampleRate) +
           " kHz " + std::to_string(format->channels) +
           (format->channels == 1 ? " channel" : " channels");
}

LpcmRegrouper::LpcmRegrouper(const LpcmFormat& format)
    : format_(format), packedGroup_(format.packedGroupBytes()), wavGroup_(format.wavGroupBytes()) {}

std::size_t LpcmRegrouper::convert(const std::uint8_t* data, std::size_t n, std::uint8_t* out) {
    std::size_t written = 0;
    if (held_ > 0) {
        const std::size_t take = std::min(packedGroup_ - held_, n);
        std::memcpy(group_.data() + held_, data, take);
        held_ += take;
        data += take;
        n -= take;
        if (held_ < packedGroup_) {
            return 0;
        }
        convertGroups(group_.data(), 1, out);
        written = wavGroup_;
        held_ = 0;
    }
    const std::size_t groups = n / packedGroup_;
    convertGroups(data, groups, out + written);
    written += groups * wavGroup_;
    const std::size_t rest = n - groups * packedGroup_;
    std::memcpy(group_.data(), data + groups * packedGroup_, rest);
    held_ = rest;
    return written;
}

namespace {

// One unit of `Unit` samples: their upper words, then their low bits (a byte each for 24
// bits; a nibble each for 20 bits, two to a byte, the earlier sample in the high nibble).
// Out: 24-bit little-endian, a 20-bit sample in the top 20 bits.
template <int Bits, std::size_t Unit>
void convertUnits(const std::uint8_t* in, std::size_t units, std::uint8_t* out) {
    constexpr std::size_t inBytes = Unit * Bits / 8;
    for (std::size_t u = 0; u < units; ++u, in += inBytes, out += 3 * Unit) {
        const std::uint8_t* low = in + 2 * Unit;
        for (std::size_t s = 0; s < Unit; ++s) {
            if constexpr (Bits == 24) {
                out[3 * s] = low[s];
            } else {
                const std::uint8_t pair = low[s / 2];
                out[3 * s] = static_cast<std::uint8_t>(s % 2 == 0 ? pair & 0xF0 : pair << 4);
            }
            out[3 * s + 1] = in[2 * s + 1];
            out[3 * s + 2] = in[2 * s];
        }
    }
}

// Swaps the two bytes of each 16-bit lane.
constexpr std::uint64_t swapLanes(std::uint64_t x) {
    return (x & 0x00FF00FF00FF00FFull) << 8 | (x >> 8 & 0x00FF00FF00FF00FFull);
}

// The same for units of four on a little-endian machine, a unit at a time in registers: the
// byte-by-byte loop above runs at a third of the speed.
template <int Bits>
void convertUnitsOfFour(const std::uint8_t* in, std::size_t units, std::uint8_t* out) {
    constexpr std::size_t inBytes = 4 * Bits / 8;
    for (std::size_t u = 0; u < units; ++u, in += inBytes, out += 12) {
        std::uint64_t words = 0;
        std::memcpy(&words, in, 8);
        const std::uint64_t upper = swapLanes(words); // four little-endian 16-bit words
        std::uint64_t low = 0;                        // the four low bytes, earliest lowest
        if constexpr (Bits == 24) {
            std::uint32_t bytes = 0;
            std::memcpy(&bytes, in + 8, 4);
            low = bytes;
        } else {
            const std::uint64_t a = in[8];
            const std::uint64_t b = in[9];
            low = (a & 0xF0) | (a & 0x0F) << 12 | (b & 0xF0) << 16 | (b & 0x0F) << 28;
        }
        const std::uint64_t first = (low & 0xFF) | (upper & 0xFFFF) << 8 | (low >> 8 & 0xFF) << 24 |
                                    (upper >> 16 & 0xFFFF) << 32 | (low >> 16 & 0xFF) << 48 |
                                    (upper >> 32 & 0xFF) << 56;
        const auto last = static_cast<std::uint32_t>((upper >> 40 & 0xFF) |
                                                     (low >> 24 & 0xFF) << 8 | (upper >> 48) << 16);
        std::memcpy(out, &first, 8);
        std::memcpy(out + 8, &last, 4);
    }
}

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define QUORVEL_LPCM_SSSE3 1

// Units of four with one byte shuffle per unit. Each step loads and stores 16 bytes for a
// unit of 10 or 12, so it runs while a whole 16 bytes of input remain and the output has
// room for the 4 bytes that the next unit overwrites; the caller finishes the rest.
template <int Bits>
__attribute__((target("ssse3"))) std::size_t
shuffleUnitsOfFour(const std::uint8_t* in, std::size_t units, std::uint8_t* out) {
    constexpr std::size_t inBytes = 4 * Bits / 8;
    if (units < 2) {
        return 0;
    }
    const std::size_t count = units - 1;
    std::size_t done = 0;
    if constexpr (Bits == 24) {
        // out: low byte, then the upper word swapped, for each of the four samples
        const __m128i order = _mm_setr_epi8(8, 1, 0, 9, 3, 2, 10, 5, 4, 11, 7, 6, -1, -1, -1, -1);
        for (; done < count; ++done, in += inBytes, out += 12) {
            const __m128i unit = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(unit, order));
        }
    } else {
        // The nibble bytes land twice: once where the high nibble is kept, once (shifted up
        // by four inside its 16-bit lane) where the low nibble is.
        const __m128i words = _mm_setr_epi8(8, 1, 0, -1, 3, 2, 9, 5, 4, -1, 7, 6, -1, -1, -1, -1);
        const __m128i lowNibbles =
            _mm_setr_epi8(-1, -1, -1, 8, -1, -1, -1, -1, -1, 9, -1, -1, -1, -1, -1, -1);
        const char high4 = static_cast<char>(0xF0);
        const __m128i keepHigh =
            _mm_setr_epi8(high4, -1, -1, -1, -1, -1, high4, -1, -1, -1, -1, -1, -1, -1, -1, -1);
        for (; done < count; ++done, in += inBytes, out += 12) {
            const __m128i unit = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
            const __m128i high = _mm_and_si128(_mm_shuffle_epi8(unit, words), keepHigh);
            const __m128i low = _mm_slli_epi16(_mm_shuffle_epi8(unit, lowNibbles), 4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(high, low));
        }
    }
    return done;
}

bool hasSsse3() {
    static const bool present = __builtin_cpu_supports("ssse3");
    return present;
}
#endif

void swapSamples(const std::uint8_t* in, std::size_t samples, std::uint8_t* out) {
    std::size_t i = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; i + 4 <= samples; i += 4) {
            std::uint64_t x = 0;
            std::memcpy(&x, in + 2 * i, 8);
            x = swapLanes(x);
            std::memcpy(out + 2 * i, &x, 8);
        }
    }
    for (; i < samples; ++i) {
        out[2 * i] = in[2 * i + 1];
        out[2 * i + 1] = in[2 * i];
    }
}

// Units of four: shuffled sixteen bytes at a time where the processor can, the rest in
// registers.
template <int Bits>
void convertFours(const std::uint8_t* in, std::size_t units, std::uint8_t* out) {
    std::size_t done = 0;
#ifdef QUORVEL_LPCM_SSSE3
    if (hasSsse3()) {
        done = shuffleUnitsOfFour<Bits>(in, units, out);
    }
#endif
    convertUnitsOfFour<Bits>(in + done * (4 * Bits / 8), units - done, out + done * 12);
}

} // namespace

void LpcmRegrouper::convertGroups(const std::uint8_t* in, std::size_t groups,
                                  std::uint8_t* out) const {
    const std::size_t samples = groups * format_.groupSamples();
    constexpr bool little = std::endian::native == std::endian::little;
    const bool mono = format_.unitSamples() == 2;
    switch (format_.bitsPerSample) {
    case 16:
        swapSamples(in, samples, out);
        break;
    case 24:
        if (mono) {
            convertUnits<24, 2>(in, samples / 2, out);
        } else if (little) {
            convertFours<24>(in, samples / 4, out);
        } else {
            convertUnits<24, 4>(in, samples / 4, out);
        }
        break;
    case 20:
        if (mono) {
            convertUnits<20, 2>(in, samples / 2, out);
        } else if (little) {
            convertFours<20>(in, samples / 4, out);
        } else {
            convertUnits<20, 4>(in, samples / 4, out);
        }
        break;
    default:
        break;
    }
}

} // namespace quorvel
