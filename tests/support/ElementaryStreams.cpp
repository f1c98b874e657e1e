// Elementary streams cut into HD DVD packs through the test muxer.
#include "tests/support/ElementaryStreams.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace quorvel::testmux {

namespace {

// The compressed rows leave the bit depth at 0, which is how loadElementaryStream knows to read
// access units from a file instead of computing them. The LPCM rows must describe the samples in
// their files exactly, since offsets, times and the format byte are derived from them.
constexpr std::array<CodecFile, 8> kCodecFiles{{
    {Codec::Mpeg2, "video.m2v"},
    {Codec::H264, "video.h264"},
    {Codec::Ac3, "audio.ac3"},
    {Codec::Eac3, "audio.eac3"},
    {Codec::Dts, "audio.dts"},
    {Codec::TrueHd, "audio.thd"},
    {Codec::Lpcm24, "audio-24-96000-2.pcm", 24, 96000, 2},
    {Codec::Lpcm16, "audio-16-48000-2.pcm", 16, 48000, 2},
}};

constexpr std::size_t kPackSize = 2048;
// Must match the size of what packHeader() writes, because pack() subtracts it to find the room
// for a packet.
constexpr std::size_t kPackHeader = 14;
constexpr std::uint64_t kPacksPerGroup = 64;

std::vector<std::uint8_t> readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffprobe's lines, its fields in its own order: "duration,pos" for each packet, and the
// stream's time base "num/den".
std::vector<AccessUnit> readUnits(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Packets are collected first and timed after the loop, so the time base may stand anywhere in
    // the file. The pairs hold the offset before the duration, the reverse of the order in a line.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> packets;
    std::uint64_t num = 0;
    std::uint64_t den = 0;
    std::string line;
    while (std::getline(in, line)) {
        const std::size_t slash = line.find('/');
        const std::size_t comma = line.find(',');
        if (slash != std::string::npos) {
            num = std::stoull(line.substr(0, slash));
            den = std::stoull(line.substr(slash + 1));
        } else if (comma != std::string::npos) {
            packets.emplace_back(std::stoull(line.substr(comma + 1)),
                                 std::stoull(line.substr(0, comma)));
        }
    }
    if (den == 0 || packets.empty()) {
        throw std::runtime_error("no packets or no time base in " + path.string());
    }
    std::vector<AccessUnit> units;
    std::uint64_t elapsed = 0; // in the stream's time base
    for (const auto& [offset, duration] : packets) {
        // Durations are summed in the time base and converted afresh for each unit, so rounding
        // does not build up. With base 1/44100 and durations of 1536, the units start at 0, 3134
        // and 6269 ticks; adding the rounded 3134 twice would give 6268.
        units.push_back({offset, elapsed * 90000 * num / den});
        elapsed += duration;
    }
    return units;
}

// Disc packing of 24-bit samples: two frames at a time, the upper 16 bits of each sample,
// then the low byte of each, in the same order.
std::vector<std::uint8_t> packLpcm24(const std::vector<std::uint8_t>& samples, int channels) {
    const std::size_t group = static_cast<std::size_t>(channels) * 2 * 3;
    std::vector<std::uint8_t> packed;
    packed.reserve(samples.size());
    // A stereo group is 12 bytes. Numbered 0 to 11, they come out as 0 1 3 4 6 7 9 10, then 2 5 8
    // 11. An incomplete group at the end is dropped.
    for (std::size_t at = 0; at + group <= samples.size(); at += group) {
        for (std::size_t s = 0; s < group; s += 3) {
            packed.push_back(samples[at + s]);
            packed.push_back(samples[at + s + 1]);
        }
        for (std::size_t s = 0; s < group; s += 3) {
            packed.push_back(samples[at + s + 2]);
        }
    }
    return packed;
}

// Packs the sample size into bits 6 and 7, the rate into bits 4 and 5 and the channel count less
// one into the lowest bits. For 24 bits, 96000 Hz and 2 channels that is 0x80 | 0x10 | 0x01 =
// 0x91.
std::uint8_t lpcmFields(const CodecFile& file) {
    const int quantization = file.bits == 16 ? 0 : file.bits == 20 ? 1 : 2;
    const int frequency = file.rate == 48000   ? 0
                          : file.rate == 96000 ? 1
                          : file.rate == 44100 ? 2
                                               : 3;
    return static_cast<std::uint8_t>(quantization << 6 | frequency << 4 | (file.channels - 1));
}

} // namespace

const CodecFile& codecFile(Codec codec) {
    for (const CodecFile& file : kCodecFiles) {
        if (file.codec == codec) {
            return file;
        }
    }
    throw std::invalid_argument("no such codec");
}

// Video is named by the stream id itself, audio by a substream id under 0xBD: AC-3 in slot 2 is
// 0xBD with 0x82. The slot is not checked, and one out of range runs into another codec's ids, as
// AC-3 slot 8 would equal DTS slot 0.
StreamRef hdDvdStream(Codec codec, int slot) {
    const auto at = [slot](std::uint8_t base) { return static_cast<std::uint8_t>(base + slot); };
    switch (codec) {
    case Codec::Mpeg2:
        return {at(0xE0)};
    case Codec::H264:
        return {at(0xE2)};
    case Codec::Ac3:
        return {0xBD, at(0x80)};
    case Codec::Dts:
        return {0xBD, at(0x88)};
    case Codec::Eac3:
        return {0xBD, at(0xC0)};
    case Codec::Lpcm24:
    case Codec::Lpcm16:
        return {0xBD, at(0xA0)};
    case Codec::TrueHd:
        return {0xBD, at(0xB0)};
    }
    throw std::invalid_argument("no such codec");
}

std::filesystem::path sampleStreamFolder() {
    return QUORVEL_SAMPLE_STREAMS_DIR;
}

bool sampleStreamsPresent(const std::filesystem::path& folder) {
    std::error_code error;
    // Without the test for an empty folder, "complete" would be looked up in the working
    // directory. The error_code overload reports a failed lookup as false instead of throwing.
    return !folder.empty() && std::filesystem::exists(folder / "complete", error);
}

ElementaryStream loadElementaryStream(const std::filesystem::path& folder, Codec codec, int slot,
                                      std::uint64_t startPts) {
    const CodecFile& file = codecFile(codec);
    ElementaryStream stream;
    stream.ref = hdDvdStream(codec, slot);
    stream.startPts = startPts;
    stream.bytes = readBytes(folder / file.file);
    if (file.bits == 0) {
        stream.units = readUnits(folder / (std::string(file.file) + ".units"));
        return stream;
    }
    // Repacking comes before the units are computed, as their offsets refer to the packed bytes.
    if (file.bits == 24) {
        stream.bytes = packLpcm24(stream.bytes, file.channels);
    }
    stream.lpcmFields = lpcmFields(file);
    // 16 bits: a frame; 24 bits: the two frames packed together.
    const std::size_t frames = file.bits == 16 ? 1 : 2;
    // Stereo gives 4 bytes at 16 bits and 12 bytes at 24 bits. Packets are cut at multiples of
    // this, so a group of samples is not split between two of them.
    stream.packetMultiple = frames * static_cast<std::size_t>(file.channels * file.bits / 8);
    for (std::size_t at = 0; at < stream.bytes.size(); at += stream.packetMultiple) {
        // At 24 bits, 96000 Hz and 2 channels, offset 1152 is group 96, thus frame 192, which
        // plays at 192 * 90000 / 96000 = 180 ticks.
        const std::uint64_t frame = at / stream.packetMultiple * frames;
        stream.units.push_back({at, frame * 90000 / static_cast<std::uint64_t>(file.rate)});
    }
    return stream;
}

PackInterleaver::PackInterleaver(Muxer& mux, std::vector<ElementaryStream> streams, int videoBound,
                                 int audioBound)
    : mux_(mux), streams_(std::move(streams)), written_(streams_.size(), 0),
      videoBound_(videoBound), audioBound_(audioBound) {
    // nextTime() steps back from the first unit beyond the current position. A unit at offset 0
    // guarantees that there is one to step back to.
    for (const ElementaryStream& stream : streams_) {
        if (stream.units.empty() || stream.units.front().offset != 0) {
            throw std::invalid_argument("a stream's first access unit must start it");
        }
    }
}

// Gives the time of the unit that holds the next unwritten byte, or the largest value once the
// stream is used up, so that a finished stream loses against those with bytes left. With units at
// 0, 400 and 800 and 500 bytes written, it is the time of the unit at 400.
std::uint64_t PackInterleaver::nextTime(std::size_t s) const {
    const ElementaryStream& stream = streams_[s];
    if (written_[s] >= stream.bytes.size()) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    // The unit that the next byte belongs to.
    const auto after =
        std::upper_bound(stream.units.begin(), stream.units.end(), written_[s],
                         [](std::size_t offset, const AccessUnit& u) { return offset < u.offset; });
    return stream.startPts + std::prev(after)->ticks;
}

void PackInterleaver::writeUntil(std::optional<std::uint64_t> pts) {
    // Resetting the count makes the first pack of this call open a group. The positions in
    // written_ are kept, so a later call carries on where this one stopped.
    packs_ = 0;
    for (;;) {
        std::size_t next = 0;
        for (std::size_t s = 1; s < streams_.size(); ++s) {
            if (nextTime(s) < nextTime(next)) {
                next = s;
            }
        }
        const std::uint64_t time =
            streams_.empty() ? std::numeric_limits<std::uint64_t>::max() : nextTime(next);
        // The limit is exclusive: a unit that plays exactly at `pts` waits for the next call. If
        // nothing is due, not even the opening pack is written, since pack() is what writes it.
        if (time == std::numeric_limits<std::uint64_t>::max() || (pts && time >= *pts)) {
            return;
        }
        pack(next);
    }
}

void PackInterleaver::pack(std::size_t s) {
    // The opening pack counts towards the group, hence the second increment below: 63 stream packs
    // follow it before the count reaches 64 and another group opens.
    if (packs_++ % kPacksPerGroup == 0) {
        mux_.packHeader();
        mux_.systemHeader(videoBound_, audioBound_);
        mux_.padToBoundary(kPackSize);
        ++packs_;
    }
    const ElementaryStream& stream = streams_[s];
    const std::size_t from = written_[s];
    const std::size_t left = stream.bytes.size() - from;
    // Computes how many payload bytes fit beside a header with these options. The cut to whole
    // sample groups applies just while more data remains: with groups of 12, room for 2010 bytes
    // becomes 2004, but the last packet takes whatever is left.
    const auto fit = [&](const PesOptions& options) {
        std::size_t n =
            std::min(left, kPackSize - kPackHeader - Muxer::headerSize(stream.ref, options));
        if (n < left) {
            n -= n % stream.packetMultiple;
        }
        if (stream.unitPerPacket) {
            const auto next = std::upper_bound(
                stream.units.begin(), stream.units.end(), from,
                [](std::size_t offset, const AccessUnit& u) { return offset < u.offset; });
            if (next != stream.units.end()) {
                n = std::min(n, static_cast<std::size_t>(next->offset - from));
            }
        }
        return n;
    };
    PesOptions options;
    options.lpcmFormat(stream.lpcmFields);
    if (stream.ref.streamId == 0xFD) {
        options.extension2(stream.vc1Extension);
    }
    const auto firstUnitIn = [&](std::size_t n) -> const AccessUnit* {
        const auto unit = std::lower_bound(
            stream.units.begin(), stream.units.end(), from,
            [](const AccessUnit& u, std::size_t offset) { return u.offset < offset; });
        return unit != stream.units.end() && unit->offset < from + n ? &*unit : nullptr;
    };
    PesOptions stamped = options;
    // The zero is there for measuring the header; the real PTS replaces it once the unit is known.
    stamped.ptsAt(0);
    const std::size_t withPts = fit(stamped);
    std::size_t n = fit(options.noTimestamps());
    const AccessUnit* unit = firstUnitIn(n);
    // Suppose 2000 bytes fit with a PTS and 2005 without. A first unit at byte 1999 gives a
    // stamped packet of 2000 bytes. One at 2002 gives an unstamped packet of 2002 bytes, and the
    // next packet starts with that unit. With no unit, the packet takes 2005 bytes.
    if (unit != nullptr && unit->offset < from + withPts) {
        options = stamped;
        options.ptsAt(stream.startPts + unit->ticks);
        n = withPts;
    } else if (unit != nullptr) {
        // The unit starts in the five bytes a PTS would take: it opens the next packet.
        n = unit->offset - from;
    }
    // Runs after the payload size is final, because the count depends on where the packet ends.
    // Subpicture ids lie below 0x80 and get no such fields.
    if (stream.ref.streamId == 0xBD && stream.ref.substreamId >= 0x80) {
        // The units that start in the packet, as a disc's sub-stream header counts them.
        const auto begin = std::lower_bound(
            stream.units.begin(), stream.units.end(), from,
            [](const AccessUnit& u, std::size_t offset) { return u.offset < offset; });
        const auto end = std::lower_bound(
            begin, stream.units.end(), from + n,
            [](const AccessUnit& u, std::size_t offset) { return u.offset < offset; });
        const std::uint8_t sub = stream.ref.substreamId;
        const std::size_t after = (sub & 0xF0) == 0xA0 ? 3 : (sub & 0xF0) == 0xB0 ? 1 : 0;
        // The count is capped at 255 to fit its byte. The position counts from 1 and adds the
        // extra header bytes: a unit 100 bytes into the payload gives 101 for AC-3, 102 for TrueHD
        // and 104 for LPCM. Zero means that no unit starts here.
        options.audioUnits = {
            static_cast<std::uint8_t>(std::min<std::ptrdiff_t>(end - begin, 255)),
            begin != end ? static_cast<std::uint16_t>(begin->offset - from + 1 + after) : 0};
    }
    mux_.packHeader();
    const std::size_t gap = kPackSize - kPackHeader - Muxer::headerSize(stream.ref, options) - n;
    // A padding packet needs at least 6 bytes for its start code and length, so a smaller gap is
    // filled with stuffing inside the PES header. Larger gaps are left to padToBoundary().
    if (gap > 0 && gap < 6) {
        options.stuffing(static_cast<std::uint8_t>(gap));
    }
    mux_.pes(stream.ref, std::span(stream.bytes).subspan(from, n), options);
    mux_.padToBoundary(kPackSize);
    written_[s] += n;
}

std::vector<std::uint8_t> muxElementaryStreams(std::vector<ElementaryStream> streams) {
    int video = 0;
    int audio = 0;
    // The bounds for the system header are counted before the streams are moved into the
    // interleaver. Ids other than 0xBD count as video, and subpictures count towards neither
    // number.
    for (const ElementaryStream& stream : streams) {
        if (stream.ref.streamId != 0xBD) {
            ++video;
        } else if (stream.ref.substreamId >= 0x80) {
            ++audio;
        }
    }
    Muxer mux(1, Muxer::Recording::BytesOnly);
    PackInterleaver interleaver(mux, std::move(streams), video, audio);
    interleaver.writeUntil();
    return mux.take();
}

} // namespace quorvel::testmux
