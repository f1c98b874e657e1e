// quorvel-bench-stream: writes the throughput benchmark's program streams: one laid out as an
// HD DVD feature is, or one holding a single LPCM stream.
//
//   quorvel-bench-stream FILE SIZE[K|M|G]
//   quorvel-bench-stream --lpcm FILE SIZE[K|M|G]
//
// 2048-byte packs at a mux rate of 30 Mbit/s. Every 64th pack is a navigation pack (system
// header and two private stream 2 packets). The other packs carry one PES packet each: two
// AC-3 streams (0x80 at 448 kbit/s, 0x81 at 192 kbit/s), an LPCM stream (0xA2, 48 kHz,
// 16 bits, stereo) and two subpicture streams (0x20, 0x21) each get a pack whenever they
// fall behind their rate, the MPEG-2 video (0xE0) every pack left over: about nine tenths
// of the bytes. Subpicture packs are filled up with padding packets. The elementary
// streams look enough like the real thing for a general demuxer to split them into frames:
// MPEG-2 sequence, GOP, picture and slice start codes, AC-3 sync frames. Everything between
// those headers is noise that never holds a zero byte, so no start code appears where none
// was written. The subpicture units are whole HD-form pictures, each starting a packet of its
// own as on a disc, so that a demux that converts them to PGS does the work it does on a
// disc. The same size gives the same bytes.
//
// With --lpcm, every pack holds its pack header and one packet of LPCM stream 0xA0, 24 bits,
// 96 kHz, 6 channels, the heaviest regrouping a WAV writer meets on a disc. Each packet takes
// as many sample bytes as its pack has room for, so sample groups are cut wherever a pack
// ends, and the writer has to carry the cut group over to the next packet.
#include "tests/support/SubpictureUnits.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t kPack = 2048;
constexpr double kMuxRate = 30e6 / 8; // bytes per second
constexpr std::uint64_t kClock = 90000;

using Bytes = std::vector<std::uint8_t>;

// Noise bytes 1 to 255: never a zero, so never part of a start code.
class Noise {
public:
    std::uint8_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint8_t>(1 + state_ % 255);
    }
    void fill(Bytes& out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(next());
        }
    }

private:
    std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// An elementary stream produced on demand: take(n) hands out its next n bytes.
class Elementary {
public:
    virtual ~Elementary() = default;
    virtual Bytes take(std::size_t n) {
        while (pending_.size() - start_ < n) {
            if (start_ > 0) {
                pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(start_));
                start_ = 0;
            }
            nextUnit(pending_);
        }
        Bytes out(pending_.begin() + static_cast<long>(start_),
                  pending_.begin() + static_cast<long>(start_ + n));
        start_ += n;
        return out;
    }

protected:
    virtual void nextUnit(Bytes& out) = 0;
    Noise noise_;

private:
    Bytes pending_;
    std::size_t start_ = 0;
};

void put(Bytes& out, std::initializer_list<int> bytes) {
    for (int b : bytes) {
        out.push_back(static_cast<std::uint8_t>(b));
    }
}

// 1920x1080 at 24 frames a second, a GOP of 12 frames of frameBytes each, slices of 8 KiB.
class Mpeg2Video final : public Elementary {
public:
    explicit Mpeg2Video(std::size_t frameBytes) : frameBytes_(frameBytes) {}

private:
    void nextUnit(Bytes& out) override {
        const std::size_t begin = out.size();
        if (frame_ % 12 == 0) {
            put(out, {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x32, 0xFF, 0xFF, 0xE0, 0x18});
            put(out, {0x00, 0x00, 0x01, 0xB5, 0x14, 0x82, 0x00, 0x01, 0x00, 0x00});
            put(out, {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x40});
        }
        const int temporal = static_cast<int>(frame_ % 12);
        const int type = temporal == 0 ? 1 : 2; // I, then P frames
        put(out, {0x00, 0x00, 0x01, 0x00, temporal >> 2, ((temporal & 3) << 6) | (type << 3) | 7,
                  0xFF, 0xF8});
        put(out, {0x00, 0x00, 0x01, 0xB5, 0x8F, 0xFF, 0xF3, 0x41, 0x80});
        int slice = 1;
        while (out.size() - begin < frameBytes_) {
            put(out, {0x00, 0x00, 0x01, slice});
            slice = slice % 0x44 + 1; // 68 rows of macroblocks
            noise_.fill(out, 8192 - 4);
        }
        ++frame_;
    }

    std::size_t frameBytes_;
    std::uint64_t frame_ = 0;
};

// AC-3 sync frames of 1536 samples at 48 kHz; the frame size code sets the bit rate.
class Ac3Audio final : public Elementary {
public:
    Ac3Audio(int sizeCode, std::size_t frameBytes) : sizeCode_(sizeCode), bytes_(frameBytes) {}

private:
    void nextUnit(Bytes& out) override {
        put(out, {0x0B, 0x77, 0x5A, 0x5A, sizeCode_, 0x40, 0xE1, 0xFF});
        noise_.fill(out, bytes_ - 8);
    }
    int sizeCode_;
    std::size_t bytes_;
};

// 16-bit stereo samples: noise.
class PcmAudio final : public Elementary {
private:
    void nextUnit(Bytes& out) override { noise_.fill(out, 4096); }
};

// Subpicture units of a line or two of subtitle across the lower picture, shown for two
// seconds; a packet never runs on into the next unit.
class Subpicture final : public Elementary {
public:
    Subpicture(int width, int height, bool forced)
        : width_(width), height_(height), forced_(forced) {}

    Bytes take(std::size_t n) override {
        if (at_ == unit_.size()) {
            unit_.clear();
            nextUnit(unit_);
            at_ = 0;
        }
        const std::size_t most = std::min(n, unit_.size() - at_);
        Bytes out(unit_.begin() + static_cast<long>(at_),
                  unit_.begin() + static_cast<long>(at_ + most));
        at_ += most;
        return out;
    }

private:
    void nextUnit(Bytes& out) override {
        quorvel::testmux::SpuPicture picture = quorvel::testmux::patternPicture(
            ++seed_, (1920 - width_) / 2, 1000 - height_, width_, height_);
        picture.forced = forced_;
        picture.stopDelay = 176; // 176 * 1024 / 90000 s: two seconds
        out = quorvel::testmux::spuBytes(picture);
    }

    int width_;
    int height_;
    bool forced_;
    std::uint32_t seed_ = 0;
    Bytes unit_;
    std::size_t at_ = 0;
};

// A 33-bit time stamp in the five-byte form with its marker bits.
void timestamp(Bytes& out, int prefix, std::uint64_t t) {
    put(out, {(prefix << 4) | static_cast<int>(((t >> 30) & 7) << 1) | 1,
              static_cast<int>((t >> 22) & 0xFF), static_cast<int>(((t >> 15) & 0x7F) << 1) | 1,
              static_cast<int>((t >> 7) & 0xFF), static_cast<int>((t & 0x7F) << 1) | 1});
}

void packHeader(Bytes& out, std::uint64_t scr) {
    const std::uint32_t rate = static_cast<std::uint32_t>(kMuxRate / 50);
    put(out, {0x00, 0x00, 0x01, 0xBA,
              0x44 | static_cast<int>(((scr >> 30) & 7) << 3) | static_cast<int>((scr >> 28) & 3),
              static_cast<int>((scr >> 20) & 0xFF),
              static_cast<int>(((scr >> 15) & 0x1F) << 3) | 4 | static_cast<int>((scr >> 13) & 3),
              static_cast<int>((scr >> 5) & 0xFF), static_cast<int>((scr & 0x1F) << 3) | 4 | 0,
              0x01, static_cast<int>(rate >> 14), static_cast<int>((rate >> 6) & 0xFF),
              static_cast<int>((rate & 0x3F) << 2) | 3, 0xF8});
}

void lengthAt(Bytes& out, std::size_t at) {
    const std::size_t length = out.size() - at - 2;
    out[at] = static_cast<std::uint8_t>(length >> 8);
    out[at + 1] = static_cast<std::uint8_t>(length & 0xFF);
}

void padding(Bytes& out, std::size_t total) {
    put(out, {0x00, 0x00, 0x01, 0xBE, static_cast<int>((total - 6) >> 8),
              static_cast<int>((total - 6) & 0xFF)});
    out.insert(out.end(), total - 6, 0xFF);
}

// Packs go out one at a time; a write that fails names the file.
class PackFile {
public:
    explicit PackFile(std::string path)
        : path_(std::move(path)), file_(std::fopen(path_.c_str(), "wb")) {
        if (file_ == nullptr) {
            throw std::runtime_error("cannot create " + path_);
        }
    }
    PackFile(const PackFile&) = delete;
    PackFile& operator=(const PackFile&) = delete;
    ~PackFile() {
        if (file_ != nullptr) {
            std::fclose(file_);
        }
    }

    void write(const Bytes& pack) {
        if (std::fwrite(pack.data(), 1, pack.size(), file_) != pack.size()) {
            throw std::runtime_error("cannot write " + path_);
        }
    }
    void close() {
        const int result = std::fclose(file_);
        file_ = nullptr;
        if (result != 0) {
            throw std::runtime_error("cannot write " + path_);
        }
    }

private:
    std::string path_;
    std::FILE* file_;
};

struct Stream {
    double rate;      // bytes per second; 0 for the video, which takes every pack left over
    int substream;    // -1 for the video
    std::size_t most; // bytes per packet at most
    Elementary* es;
    std::uint64_t sent = 0;
    std::uint64_t packets = 0;
};

void writeFeature(PackFile& file, std::uint64_t packs) {
    Mpeg2Video video(static_cast<std::size_t>(kMuxRate * 0.9 / 24));
    Ac3Audio mainAudio(0x1C, 1792); // 448 kbit/s
    Ac3Audio commentary(0x14, 768); // 192 kbit/s
    PcmAudio pcm;                   // 48 kHz, 16 bits, stereo
    Subpicture subtitles(1200, 100, false);
    Subpicture forced(600, 50, true);
    std::array<Stream, 6> streams{{{0, -1, kPack, &video},
                                   {448000 / 8, 0x80, kPack, &mainAudio},
                                   {192000 / 8, 0x81, kPack, &commentary},
                                   {1536000 / 8, 0xA2, kPack, &pcm},
                                   {12000, 0x20, 1400, &subtitles},
                                   {4000, 0x21, 700, &forced}}};

    Bytes pack;
    pack.reserve(kPack);
    for (std::uint64_t p = 0; p < packs; ++p) {
        pack.clear();
        const std::uint64_t scr =
            static_cast<std::uint64_t>(static_cast<double>(p * kPack) / kMuxRate * kClock);
        packHeader(pack, scr);
        if (p % 64 == 0) {
            // System header: rate bound, audio bound 3, video bound 1, two stream entries.
            put(pack, {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0F, 0x80, 0x00, 0x01, 0x0C, 0xE1,
                       0xFF, 0xE0, 0xE0, 0xE8, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02});
            put(pack, {0x00, 0x00, 0x01, 0xBF, 0x03, 0xD4, 0x00});
            pack.insert(pack.end(), 979, 0x11);
            const std::size_t left = kPack - pack.size();
            put(pack, {0x00, 0x00, 0x01, 0xBF, static_cast<int>((left - 6) >> 8),
                       static_cast<int>((left - 6) & 0xFF), 0x01});
            pack.insert(pack.end(), left - 7, 0x22);
        } else {
            // The stream furthest behind its rate goes next; the video when none is.
            const double now = static_cast<double>(p * kPack) / kMuxRate;
            std::size_t next = 0;
            double behind = 0;
            for (std::size_t s = 1; s < streams.size(); ++s) {
                const double lag = streams[s].rate * now - static_cast<double>(streams[s].sent);
                if (lag > behind) {
                    behind = lag;
                    next = s;
                }
            }
            Stream& stream = streams[next];
            const bool isVideo = stream.substream < 0;
            const double at = isVideo ? now : static_cast<double>(stream.sent) / stream.rate;
            const auto pts = static_cast<std::uint64_t>((0.5 + at) * kClock);
            put(pack, {0x00, 0x00, 0x01, isVideo ? 0xE0 : 0xBD, 0, 0});
            const std::size_t lengthField = pack.size() - 2;
            if (isVideo && stream.packets % 4 != 0) {
                put(pack, {0x81, 0x00, 0x00});
            } else if (isVideo) {
                put(pack, {0x81, 0xC0, 0x0A});
                timestamp(pack, 3, pts + 3003);
                timestamp(pack, 1, pts);
            } else {
                put(pack, {0x81, 0x80, 0x05});
                timestamp(pack, 2, pts);
                pack.push_back(static_cast<std::uint8_t>(stream.substream));
                if (stream.substream >= 0x80) {
                    put(pack, {0x01, 0x00, 0x01});
                }
                if (stream.substream == 0xA2) {
                    put(pack, {0x00, 0x01, 0x80}); // 48 kHz, 16 bits, 2 channels
                }
            }
            const std::size_t room = std::min(kPack, stream.most) - pack.size();
            const Bytes payload = stream.es->take(room);
            pack.insert(pack.end(), payload.begin(), payload.end());
            lengthAt(pack, lengthField);
            stream.sent += payload.size();
            ++stream.packets;
            if (pack.size() < kPack) {
                padding(pack, kPack - pack.size());
            }
        }
        file.write(pack);
    }
}

// Quantization 2 (24 bits) in bits 7-6, sampling frequency 1 (96 kHz) in bits 5-4, channels
// less one in bits 2-0.
constexpr std::uint8_t kLpcmFormat = 0x95;
constexpr double kLpcmRate = 96000.0 * 6 * 3; // bytes per second

void writeLpcm(PackFile& file, std::uint64_t packs) {
    // One stretch of noise taken round and round: what the samples hold costs a writer nothing.
    Noise noise;
    Bytes samples;
    noise.fill(samples, 1 << 16);
    std::size_t at = 0;
    std::uint64_t sent = 0;
    Bytes pack;
    pack.reserve(kPack);
    for (std::uint64_t p = 0; p < packs; ++p) {
        pack.clear();
        const double now = static_cast<double>(sent) / kLpcmRate;
        packHeader(pack, static_cast<std::uint64_t>(now * kClock));
        put(pack, {0x00, 0x00, 0x01, 0xBD, 0, 0});
        const std::size_t lengthField = pack.size() - 2;
        put(pack, {0x81, 0x80, 0x05});
        timestamp(pack, 2, static_cast<std::uint64_t>((0.5 + now) * kClock));
        // Sub-stream id, one frame header, first access unit pointer; frame number, format,
        // dynamic range.
        put(pack, {0xA0, 0x01, 0x00, 0x05, 0x0A, kLpcmFormat, 0x80});
        const std::size_t room = kPack - pack.size();
        while (pack.size() < kPack) {
            const std::size_t most = std::min(kPack - pack.size(), samples.size() - at);
            pack.insert(pack.end(), samples.begin() + static_cast<long>(at),
                        samples.begin() + static_cast<long>(at + most));
            at = (at + most) % samples.size();
        }
        lengthAt(pack, lengthField);
        sent += room;
        file.write(pack);
    }
}

std::uint64_t parseSize(const std::string& text) {
    std::size_t used = 0;
    const double value = std::stod(text, &used);
    const std::string unit = text.substr(used);
    const double scale = unit.empty()  ? 1.0
                         : unit == "K" ? 1024.0
                         : unit == "M" ? 1048576.0
                         : unit == "G" ? 1073741824.0
                                       : 0.0;
    if (scale == 0.0 || value <= 0.0) {
        throw std::invalid_argument("size must be a number with K, M or G: " + text);
    }
    return static_cast<std::uint64_t>(value * scale);
}

} // namespace

int main(int argc, char** argv) {
    try {
        const bool lpcm = argc == 4 && std::string(argv[1]) == "--lpcm";
        if (argc != 3 && !lpcm) {
            throw std::invalid_argument("usage: quorvel-bench-stream [--lpcm] FILE SIZE[K|M|G]");
        }
        const char* path = argv[argc - 2];
        const std::uint64_t packs = parseSize(argv[argc - 1]) / kPack;
        PackFile file(path);
        if (lpcm) {
            writeLpcm(file, packs);
        } else {
            writeFeature(file, packs);
        }
        file.close();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quorvel-bench-stream: %s\n", e.what());
        return 1;
    }
}
