// Real elementary streams (encoded by ffmpeg with tools/make-sample-streams) cut into the test
// muxer's PES packets under HD DVD stream ids, with the PTS that places each stream, so that
// independent readers (ffprobe, mkvmerge on the demuxed files) can check the tool's output.
#pragma once

#include "tests/support/TestMuxer.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvel::testmux {

// The streams tools/make-sample-streams writes, by file.
enum class Codec { Mpeg2, H264, Ac3, Eac3, Dts, TrueHd, Lpcm24, Lpcm16 };

struct CodecFile {
    Codec codec;
    const char* file;
    // The bytes of LPCM: plain big-endian samples of this layout; 0 bits for a compressed one.
    int bits = 0;
    int rate = 0;
    int channels = 0;
};

// The file and layout of a codec's stream.
const CodecFile& codecFile(Codec codec);

// The HD DVD id of the stream in this slot (video 0-1, audio 0-7): MPEG-2 0xE0, H.264 0xE2,
// AC-3 0x80, DTS 0x88, E-AC-3 0xC0, LPCM 0xA0, TrueHD 0xB0, each plus the slot.
StreamRef hdDvdStream(Codec codec, int slot);

// Where an access unit starts in the stream's bytes and when it plays, in 90 kHz ticks from
// the stream's first unit.
struct AccessUnit {
    std::uint64_t offset;
    std::uint64_t ticks;
};

struct ElementaryStream {
    StreamRef ref;
    std::vector<std::uint8_t> bytes;  // as a decoder reads them from the packets
    std::vector<AccessUnit> units;    // ascending; the first at offset 0
    std::uint64_t startPts = 90000;   // the PTS of the first unit
    std::uint8_t lpcmFields = 0x21;   // LPCM: the header's format byte
    std::uint8_t vc1Extension = 0x55; // VC-1 (0xFD): the stream_id_extension that names it
    std::size_t packetMultiple = 1;   // LPCM: each packet holds whole groups of samples
    // Subpictures: a packet holds bytes of one unit only, as readers gather a unit from
    // packets until its size is reached.
    bool unitPerPacket = false;
};

// The build's folder of encoded streams (empty when ffmpeg was missing at build time).
std::filesystem::path sampleStreamFolder();
bool sampleStreamsPresent(const std::filesystem::path& folder = sampleStreamFolder());

// A stream of the folder placed at `startPts` in `slot`: compressed ones with their access
// units from FILE.units, LPCM packed as a disc packs it (24 bits: two frames at a time, the
// upper 16 bits of their samples first, then a byte of low bits each), with a unit for each
// group of samples. Throws std::runtime_error when a file is missing or cannot be read.
ElementaryStream loadElementaryStream(const std::filesystem::path& folder, Codec codec, int slot,
                                      std::uint64_t startPts = 90000);

// Lays streams out in 2048-byte packs, one PES packet each, in order of presentation time:
// the next pack goes to the stream whose next byte plays first (ties to the earlier stream).
// A packet carries the PTS of the first access unit that starts in it, and none if no unit
// does, so each stream's first packet places it. Each group of 64 packs opens with a pack
// that holds the system header (with the bounds given) and padding.
class PackInterleaver {
public:
    PackInterleaver(Muxer& mux, std::vector<ElementaryStream> streams, int videoBound,
                    int audioBound);

    // Writes packs until every stream's next byte plays at `pts` or later; all when none.
    // Each call opens a group, so that the bytes of each call can be an EVO file of their
    // own that starts, as a disc's does, with the system header.
    void writeUntil(std::optional<std::uint64_t> pts = std::nullopt);

private:
    std::uint64_t nextTime(std::size_t stream) const;
    void pack(std::size_t stream);

    Muxer& mux_;
    std::vector<ElementaryStream> streams_;
    std::vector<std::size_t> written_;
    int videoBound_;
    int audioBound_;
    std::uint64_t packs_ = 0;
};

// Writes the EVO's bytes: all of the streams, interleaved.
std::vector<std::uint8_t> muxElementaryStreams(std::vector<ElementaryStream> streams);

} // namespace quorvel::testmux
