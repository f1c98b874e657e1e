// WAV and RF64 headers, and the writer that patches them.
#include "outputs/WavFile.h"

#include <algorithm>
#include <array>
#include <exception>

namespace quorvel {

namespace {

constexpr std::uint16_t kFormatPcm = 0x0001;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint32_t kDs64BodyBytes = 28;
constexpr std::uint32_t kNoSize = 0xFFFFFFFFu;

// KSDATAFORMAT_SUBTYPE_PCM: 00000001-0000-0010-8000-00AA00389B71, as stored.
constexpr std::array<std::uint8_t, 16> kSubtypePcm{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                   0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

class LittleEndian {
public:
    explicit LittleEndian(std::vector<std::uint8_t>& out) : out_(out) {}
    LittleEndian& tag(const char (&text)[5]) {
        for (int i = 0; i < 4; ++i) {
            out_.push_back(static_cast<std::uint8_t>(text[i]));
        }
        return *this;
    }
    LittleEndian& raw(const std::uint8_t* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            out_.push_back(data[i]);
        }
        return *this;
    }
    LittleEndian& u16(std::uint32_t v) { return bytes(v, 2); }
    LittleEndian& u32(std::uint64_t v) { return bytes(v, 4); }
    LittleEndian& u64(std::uint64_t v) { return bytes(v, 8); }

private:
    LittleEndian& bytes(std::uint64_t v, int count) {
        for (int i = 0; i < count; ++i) {
            out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    std::vector<std::uint8_t>& out_;
};

} // namespace

std::uint32_t wavChannelMask(int channels) {
    // FL 0x1, FR 0x2, FC 0x4, LFE 0x8, BL 0x10, BR 0x20, BC 0x100, SL 0x200, SR 0x400
    constexpr std::array<std::uint32_t, 8> masks{0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    return channels >= 1 && channels <= 8 ? masks[static_cast<std::size_t>(channels - 1)] : 0;
}

bool wavNeedsExtensible(const LpcmFormat& format) {
    return format.channels > 2 || format.bitsPerSample > 16;
}

std::vector<std::uint8_t> wavHeader(const LpcmFormat& format, std::uint64_t dataBytes) {
    const bool extensible = wavNeedsExtensible(format);
    const std::uint32_t fmtBytes = extensible ? 40 : 16;
    const std::uint64_t headerBytes = 12 + 8 + kDs64BodyBytes + 8 + fmtBytes + 8;
    const std::uint64_t riffBytes = headerBytes - 8 + dataBytes;
    const bool rf64 = riffBytes > kNoSize;
    const auto frameBytes = static_cast<std::uint32_t>(format.wavFrameBytes());
    const auto rate = static_cast<std::uint32_t>(format.sampleRate);

    std::vector<std::uint8_t> header;
    header.reserve(headerBytes);
    LittleEndian out(header);
    if (rf64) {
        out.tag("RF64").u32(kNoSize).tag("WAVE");
        out.tag("ds64").u32(kDs64BodyBytes);
        out.u64(riffBytes).u64(dataBytes).u64(dataBytes / frameBytes).u32(0);
    } else {
        out.tag("RIFF").u32(riffBytes).tag("WAVE");
        out.tag("JUNK").u32(kDs64BodyBytes).u64(0).u64(0).u64(0).u32(0);
    }
    out.tag("fmt ").u32(fmtBytes);
    out.u16(extensible ? kFormatExtensible : kFormatPcm)
        .u16(static_cast<std::uint32_t>(format.channels))
        .u32(rate)
        .u32(std::uint64_t{rate} * frameBytes)
        .u16(frameBytes)
        .u16(static_cast<std::uint32_t>(format.wavBitsPerSample()));
    if (extensible) {
        out.u16(22).u16(static_cast<std::uint32_t>(format.bitsPerSample));
        out.u32(wavChannelMask(format.channels));
        out.raw(kSubtypePcm.data(), kSubtypePcm.size());
    }
    out.tag("data").u32(rf64 ? kNoSize : dataBytes);
    return header;
}

WavWriter::WavWriter(RewritableSink& file, const LpcmFormat& format)
    : file_(file), format_(format), headerBytes_(wavHeader(format, 0).size()) {
    const std::vector<std::uint8_t> header = wavHeader(format_, 0);
    file_.write(header.data(), header.size());
}

WavWriter::~WavWriter() {
    try {
        finish();
    } catch (const FileError&) {
        // The failure was reported where it happened; the header says what the file holds.
    }
}

void WavWriter::write(const std::uint8_t* samples, std::size_t n) {
    // Counted first: a write that fails may have put part of them in the file, and finish()
    // trims the count to what the file holds.
    dataBytes_ += n;
    file_.write(samples, n);
}

void WavWriter::commit(std::size_t n) {
    dataBytes_ += n;
    file_.commit(n);
}

void WavWriter::finish() {
    // The sizes describe the whole frames that reached the file: after a failed write some
    // of the samples handed over may not have.
    std::exception_ptr failure;
    try {
        file_.flush();
    } catch (const FileError&) {
        failure = std::current_exception();
    }
    const std::uint64_t length = file_.length();
    std::uint64_t data = std::min(dataBytes_, length > headerBytes_ ? length - headerBytes_ : 0);
    data -= data % format_.wavFrameBytes();
    dataBytes_ = data;
    const std::vector<std::uint8_t> header = wavHeader(format_, data);
    file_.overwrite(0, header.data(), header.size());
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace quorvel
