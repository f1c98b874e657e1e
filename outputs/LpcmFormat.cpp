// LPCM formats and the regrouping of their samples.
#include "outputs/LpcmFormat.h"

#include "engine/StreamDetails.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#define QUORVEL_LPCM_X86 1
#include <immintrin.h>
#endif

namespace quorvel {

namespace {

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
    const LpcmFields fields = lpcmFields(header[1]);
    if (!fields.bitsPerSample) {
        return std::nullopt;
    }
    return LpcmFormat{*fields.bitsPerSample, fields.sampleRate, fields.channels};
}

std::string describeLpcmFormat(const std::optional<LpcmFormat>& format) {
    if (!format) {
        return "an unknown format";
    }
    return std::to_string(format->bitsPerSample) + "-bit " + rateText(format->sampleRate) +
           " kHz " + std::to_string(format->channels) +
           (format->channels == 1 ? " channel" : " channels");
}

namespace {

// The bytes of a group that a packet's end cuts, fewer than a group's 84: copied in place of a
// library call, whose choice among sizes costs more than these few bytes, twice a packet.
void copyFew(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16) {
            std::memcpy(to + i, from + i, 16);
        }
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else {
        for (std::size_t i = 0; i < n; ++i) {
            to[i] = from[i];
        }
    }
}

} // namespace

std::size_t LpcmRegrouper::convert(const std::uint8_t* data, std::size_t n, std::uint8_t* out) {
    std::size_t written = 0;
    if (held_ > 0) {
        const std::size_t take = std::min(packedGroup_ - held_, n);
        copyFew(group_.data() + held_, data, take);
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
    copyFew(group_.data(), data + groups * packedGroup_, rest);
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

// Units of four in registers where the machine is little-endian, byte by byte elsewhere.
template <int Bits>
void foursPortable(const std::uint8_t* in, std::size_t units, std::uint8_t* out) {
    if constexpr (std::endian::native == std::endian::little) {
        convertUnitsOfFour<Bits>(in, units, out);
    } else {
        convertUnits<Bits, 4>(in, units, out);
    }
}

#ifdef QUORVEL_LPCM_X86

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

template <int Bits> void foursSsse3(const std::uint8_t* in, std::size_t units, std::uint8_t* out) {
    const std::size_t done = shuffleUnitsOfFour<Bits>(in, units, out);
    foursPortable<Bits>(in + done * (4 * Bits / 8), units - done, out + done * 12);
}

// Two 24-bit units to a step: the second unit's three words are moved up into the upper
// lane, both lanes shuffled as above, and the two results closed up. A step reads and writes
// 32 bytes for 24, so it runs while a third unit follows to take the 8 bytes past them.
__attribute__((target("avx2"))) std::size_t
shuffleUnitPairs24(const std::uint8_t* in, std::size_t units, std::uint8_t* out) {
    const __m256i spread = _mm256_setr_epi32(0, 1, 2, 2, 3, 4, 5, 5);
    const __m256i order = _mm256_setr_epi8(8, 1, 0, 9, 3, 2, 10, 5, 4, 11, 7, 6, -1, -1, -1, -1, 8,
                                           1, 0, 9, 3, 2, 10, 5, 4, 11, 7, 6, -1, -1, -1, -1);
    const __m256i closeUp = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
    std::size_t done = 0;
    for (; done + 3 <= units; done += 2, in += 24, out += 24) {
        __m256i pair = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
        pair = _mm256_permutevar8x32_epi32(pair, spread);
        pair = _mm256_shuffle_epi8(pair, order);
        pair = _mm256_permutevar8x32_epi32(pair, closeUp);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), pair);
    }
    return done;
}

void foursAvx2For24(const std::uint8_t* in, std::size_t units, std::uint8_t* out) {
    const std::size_t done = shuffleUnitPairs24(in, units, out);
    foursSsse3<24>(in + done * 12, units - done, out + done * 12);
}

// Five 24-bit units (60 bytes) to a step, with one permutation across the register. A step
// reads and writes 64 bytes while a sixth unit follows to take the 4 past them; the last step
// masks its loads and stores to the units left, touching no byte past them.
constexpr std::size_t kUnitsPerPermute = 5;

constexpr std::array<std::uint8_t, 64> unitsPermutation() {
    // for each sample of a unit: its low byte, then its upper word swapped
    constexpr std::array<std::uint8_t, 12> unitOrder{8, 1, 0, 9, 3, 2, 10, 5, 4, 11, 7, 6};
    std::array<std::uint8_t, 64> order{};
    for (std::size_t unit = 0; unit < kUnitsPerPermute; ++unit) {
        for (std::size_t b = 0; b < unitOrder.size(); ++b) {
            order[unit * 12 + b] = static_cast<std::uint8_t>(unit * 12 + unitOrder[b]);
        }
    }
    return order;
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) void
foursAvx512For24(const std::uint8_t* in, std::size_t units, std::uint8_t* out) {
    alignas(64) static constexpr std::array<std::uint8_t, 64> kOrder = unitsPermutation();
    const __m512i order = _mm512_load_si512(kOrder.data());
    constexpr std::size_t stepBytes = 12 * kUnitsPerPermute;
    // (the masked form even where every byte is kept: GCC 12 warns of the plain form's
    // undefined pass-through operand)
    constexpr __mmask64 kAll = ~__mmask64{0};
    for (; units > kUnitsPerPermute; units -= kUnitsPerPermute, in += stepBytes, out += stepBytes) {
        const __m512i step = _mm512_loadu_si512(in);
        _mm512_storeu_si512(out, _mm512_maskz_permutexvar_epi8(kAll, order, step));
    }
    const __mmask64 mask = (std::uint64_t{1} << (12 * units)) - 1;
    const __m512i step = _mm512_maskz_loadu_epi8(mask, in);
    _mm512_mask_storeu_epi8(out, mask, _mm512_maskz_permutexvar_epi8(mask, order, step));
}

#endif

// How units of four of `Bits` bits are regrouped with `kernel`: past SSSE3 only 24 bits have
// kernels of their own.
template <int Bits> LpcmRegrouper::UnitConverter foursWith(LpcmKernel kernel) {
#ifdef QUORVEL_LPCM_X86
    if constexpr (Bits == 24) {
        if (kernel == LpcmKernel::Avx512Vbmi) {
            return foursAvx512For24;
        }
        if (kernel == LpcmKernel::Avx2) {
            return foursAvx2For24;
        }
    }
    if (kernel != LpcmKernel::Portable) {
        return foursSsse3<Bits>;
    }
#else
    (void)kernel;
#endif
    return foursPortable<Bits>;
}

// A 16-bit sample is a unit of its own.
LpcmRegrouper::UnitConverter unitConverter(const LpcmFormat& format, LpcmKernel kernel) {
    const bool mono = format.unitSamples() == 2;
    switch (format.bitsPerSample) {
    case 24:
        return mono ? convertUnits<24, 2> : foursWith<24>(kernel);
    case 20:
        return mono ? convertUnits<20, 2> : foursWith<20>(kernel);
    default:
        return swapSamples;
    }
}

LpcmKernel fastestLpcmKernel() {
    static const LpcmKernel fastest = lpcmKernels().back();
    return fastest;
}

} // namespace

std::vector<LpcmKernel> lpcmKernels() {
    std::vector<LpcmKernel> kernels{LpcmKernel::Portable};
#ifdef QUORVEL_LPCM_X86
    if (__builtin_cpu_supports("ssse3")) {
        kernels.push_back(LpcmKernel::Ssse3);
        if (__builtin_cpu_supports("avx2")) {
            kernels.push_back(LpcmKernel::Avx2);
            if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi")) {
                kernels.push_back(LpcmKernel::Avx512Vbmi);
            }
        }
    }
#endif
    return kernels;
}

LpcmRegrouper::LpcmRegrouper(const LpcmFormat& format)
    : LpcmRegrouper(format, fastestLpcmKernel()) {}

LpcmRegrouper::LpcmRegrouper(const LpcmFormat& format, LpcmKernel kernel)
    : units_(unitConverter(format, kernel)),
      unitsPerGroup_(format.groupSamples() / format.unitSamples()),
      packedGroup_(format.packedGroupBytes()), wavGroup_(format.wavGroupBytes()) {}

void LpcmRegrouper::convertGroups(const std::uint8_t* in, std::size_t groups,
                                  std::uint8_t* out) const {
    units_(in, groups * unitsPerGroup_, out);
}

} // namespace quorvel
