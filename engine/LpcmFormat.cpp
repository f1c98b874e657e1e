// LPCM formats and the regrouping of their samples.
#include "engine/LpcmFormat.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace quorvel {

namespace {

// Reads LPCM header bytes into a format and regroups packed big-endian samples into little-endian
// ones for a WAV file. The format's size methods tell how many bytes one group takes on either
// side, and LpcmRegrouper fixes both sizes when it is built. Input may be cut anywhere: convert
// handles whole groups and holds the remainder for its next call, so each stream needs its own
// regrouper and its data in order. The rates below are indexed by a two-bit header field, so their
// order matters.
constexpr std::array<int, 4> kSampleRates{48000, 96000, 44100, 32000};

std::string rateText(int rate) {
    const std::string kilohertz = std::to_string(rate / 1000);
    // Gives one decimal, cut and not rounded: 44100 becomes "44.1".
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
    // The least common multiple lets a group end on a whole unit and on a whole set of channels at
    // once: six channels in units of 4 make 12 samples.
    return std::lcm(unitSamples(), c);
}

std::size_t LpcmFormat::packedGroupBytes() const {
    const std::size_t samples = groupSamples();
    switch (bitsPerSample) {
    case 20:
        // The division leaves no remainder, because 20-bit units hold 2 or 4 samples and so every
        // group is even: 12 samples take 30 bytes.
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
    // Values 0, 1 and 2 stand for 16, 20 and 24 bits; 3 has no format. A field byte of 0x95 reads
    // as 24 bits, 96000 Hz and 6 channels.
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

void LpcmRegrouper::convert(const std::uint8_t* data, std::size_t n,
                            std::vector<std::uint8_t>& out) {
    // A group begun in an earlier call must be finished first, or samples would come out of order.
    // In 24-bit stereo a group is 12 bytes: with 5 held and 20 new, 7 complete the group, 12 are
    // converted straight from the input and 1 is held.
    if (held_ > 0) {
        const std::size_t take = std::min(packedGroup_ - held_, n);
        std::memcpy(group_.data() + held_, data, take);
        held_ += take;
        data += take;
        n -= take;
        if (held_ < packedGroup_) {
            return;
        }
        const std::size_t at = out.size();
        out.resize(at + wavGroup_);
        convertGroups(group_.data(), 1, out.data() + at);
        held_ = 0;
    }
    const std::size_t groups = n / packedGroup_;
    if (groups > 0) {
        const std::size_t at = out.size();
        // Growing the vector may move its storage, so the output pointer is taken only afterwards,
        // and the input must not lie inside it.
        out.resize(at + groups * wavGroup_);
        convertGroups(data, groups, out.data() + at);
    }
    const std::size_t rest = n - groups * packedGroup_;
    std::memcpy(group_.data(), data + groups * packedGroup_, rest);
    held_ = rest;
}

void LpcmRegrouper::convertGroups(const std::uint8_t* in, std::size_t groups,
                                  std::uint8_t* out) const {
    const std::size_t samples = groups * format_.groupSamples();
    const std::size_t unit = format_.unitSamples();
    switch (format_.bitsPerSample) {
    case 16:
        for (std::size_t i = 0; i < samples; ++i) {
            // Swaps the two bytes of each sample. Input and output must not overlap, as the next
            // line reads a byte this one would have overwritten.
            out[2 * i] = in[2 * i + 1];
            out[2 * i + 1] = in[2 * i];
        }
        break;
    case 24:
        // Each unit: its upper words, then its low bytes in the same sample order.
        for (std::size_t u = 0; u < samples; u += unit, in += 3 * unit, out += 3 * unit) {
            // In a unit of 4 the words fill bytes 0 to 7 and the low bytes 8 to 11, so sample 1 is
            // gathered from bytes 2, 3 and 9.
            const std::uint8_t* low = in + 2 * unit;
            for (std::size_t s = 0; s < unit; ++s) {
                out[3 * s] = low[s];
                out[3 * s + 1] = in[2 * s + 1];
                out[3 * s + 2] = in[2 * s];
            }
        }
        break;
    case 20:
        // Each unit: its upper words, then its low nibbles two to a byte, the earlier sample
        // in the high nibble. The 20-bit sample fills the top of a 24-bit one.
        for (std::size_t u = 0; u < samples; u += unit, in += 5 * unit / 2, out += 3 * unit) {
            const std::uint8_t* nibbles = in + 2 * unit;
            for (std::size_t s = 0; s < unit; ++s) {
                const std::uint8_t pair = nibbles[s / 2];
                // A byte of 0xAB gives 0xA0 to the earlier sample and 0xB0 to the later; the cast
                // drops the bits shifted out at the top.
                out[3 * s] = static_cast<std::uint8_t>(s % 2 == 0 ? pair & 0xF0 : pair << 4);
                out[3 * s + 1] = in[2 * s + 1];
                out[3 * s + 2] = in[2 * s];
            }
        }
        break;
    default:
        break;
    }
}

} // namespace quorvel
