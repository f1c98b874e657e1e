// The test muxer: writes HD DVD program streams packet by packet and works out, from its own
// knowledge of what it wrote, what a demuxer must make of them.
//
// It shares no code with the engine. Its model of the stream rules is its own:
//
//   stream id     what it carries                     output slot           catalogue code
//   0xE0..0xE3    MPEG-2 (E0, E1) / H.264 (E2, E3)    video id & 1          id
//   0xFD          VC-1 when stream_id_extension is    video ext - 0x55      ext
//                 0x55 or 0x56; any other: nothing
//   0xC0..0xCF    MPEG audio: consumed, written nowhere, never catalogued
//   0xBD          private stream 1, by sub-stream id (header bytes before the payload):
//                   0x20..0x3F subpicture (1)         subpicture id & 0x1F  1; slots 16-31
//                                                                           are never written
//                   0x80..0x87 DD (4), 0x88..0x8F DTS-HD (4)  audio id & 7  id
//                   0xC0..0xCF DD+ (4)                audio id & 0x0F       id
//                   0xA0..0xA7 LPCM (7), 0xB0..0xB7 MLP (5)   audio id & 0x0F   id
//                   0xA8..0xAF (7) when the last audio id seen was LPCM, 0xB8..0xBF (5) when
//                   it was MLP: audio slot id & 0x0F, never catalogued; otherwise nothing
//                   every other id (4): nothing
//   0xBC, 0xBE, 0xBF  stream map, padding, private stream 2: passed over by their length
//   other ids     not packets to a demuxer: nothing
//
// A stream is catalogued when the byte that identifies it has been read (the stream id, the
// stream_id_extension, or for private stream 1 the sub-stream id - for audio the fourth
// sub-stream header byte), and only the first stream of each slot is.
//
// Payload pattern. Each stream (stream id, sub-stream id or extension) has its own seeded
// sequence that continues from packet to packet. By default (Contents::Plain) the sequence
// never holds the bytes 00 00 01, so it can never look like a start code, wherever a
// demuxer happens to read it. Contents::FakeStartCodes sprinkles whole fake packet headers
// (00 00 01 BD ..., 00 00 01 E3, 00 00 01 BA ...) into the payload or the contents of a
// passed-over packet; those bytes must never be taken for packets. Header fields are built
// with their marker bits, and the muxer checks each header it writes: should its bytes form a
// recognised start code anywhere but at the packet's own start, it throws std::logic_error.
//
// Layouts that the model does not cover are refused with std::invalid_argument (see pes()).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel::testmux {

enum class SlotKind { Video, Audio, Subpicture };

// An output slot: video 0-1, audio 0-15, subpicture 0-15 (16-31 exist in the catalogue only).
struct Slot {
    SlotKind kind;
    int number;
    auto operator<=>(const Slot&) const = default;
};

enum class Timestamps { None, Pts, PtsDts };
enum class Contents { Plain, FakeStartCodes };

// The optional parts of a PES header, and of the packet around it. Chain the setters:
// PesOptions().ptsDts().pstd().stuffing(3)
struct PesOptions {
    Timestamps timeStamps = Timestamps::Pts;
    bool hasExtensionFlags = false;                // the PES extension flags byte
    bool hasPstd = false;                          // ... followed by the P-STD buffer field
    std::optional<std::uint8_t> streamIdExtension; // ... and by extension 2 with this value
    std::uint8_t stuffingBytes = 0;                // 0xFF bytes closing the header data
    Contents payloadContents = Contents::Plain;
    std::optional<std::uint16_t> shortLength; // a length field smaller than the header
    // The packet's PTS (33 bits kept); by default the muxer's own clock, which advances by
    // 3003 with each packet that has a time stamp.
    std::optional<std::uint64_t> presentationTime;
    std::uint8_t lpcmFields = 0x21; // LPCM format byte: 16 bits, 44.1 kHz, 2 channels
    // An audio sub-stream header's count of units that start in the packet and its pointer to
    // the first (from the pointer's last byte); by default 1 and 5.
    std::optional<std::pair<std::uint8_t, std::uint16_t>> audioUnits;
    std::span<const std::uint8_t> given; // payload bytes of the caller's own (see pes())

    PesOptions& noTimestamps();
    PesOptions& pts();
    PesOptions& ptsDts();
    // The extension flags byte alone: the header may end right after it.
    PesOptions& extensionFlags();
    PesOptions& pstd();
    PesOptions& extension2(std::uint8_t extension);
    PesOptions& stuffing(std::uint8_t count);
    PesOptions& fakeStartCodes();
    // A too-short packet: the whole header is written, no payload, and the length field holds
    // this value, which must be smaller than the header bytes after it.
    PesOptions& tooShort(std::uint16_t lengthField);
    // This PTS (a PTS field is written if the packet had none; PTS and DTS stay so, the DTS
    // 3003 below it).
    PesOptions& ptsAt(std::uint64_t value);
    // The second of the three LPCM header bytes: quantization (bits 7-6), sampling frequency
    // (5-4), channels - 1 (2-0).
    PesOptions& lpcmFormat(std::uint8_t fields);
};

// Which stream a packet belongs to; the sub-stream id counts for private stream 1 only.
struct StreamRef {
    std::uint8_t streamId;
    std::uint8_t substreamId = 0;
};

// What a demuxer must produce from a stream (or from its first bytes).
struct Expected {
    std::array<std::vector<std::uint8_t>, 2> video;
    std::array<std::vector<std::uint8_t>, 16> audio;
    std::array<std::vector<std::uint8_t>, 16> subpicture;
    // The catalogue: the first code found for each slot, -1 for none.
    std::array<std::int32_t, 16> videoStreams{};
    std::array<std::int32_t, 16> audioStreams{};
    std::array<std::int32_t, 32> subpictureStreams{};
    // "It contains ..." when a system header follows the first pack header and the stream is
    // at least one 64 KiB block long; empty otherwise.
    std::string systemHeaderLine;
    // "DD+ audio stream 3 found!" and the like, in stream order.
    std::vector<std::string> detectionLines;

    const std::vector<std::uint8_t>& output(Slot slot) const;
    std::vector<std::string> detectLog() const; // system-header line, then detection lines
    std::vector<std::string> writeLog() const;  // system-header line only
};

// Whether the payload byte at this stream offset is written to its slot (a box's check mark
// at the time the byte is read).
using WriteFilter = std::function<bool(Slot slot, std::uint64_t offset)>;

inline constexpr std::uint64_t kWholeStream = std::numeric_limits<std::uint64_t>::max();

class Muxer {
public:
    enum class Recording { Expectations, BytesOnly };

    explicit Muxer(std::uint32_t seed = 1, Recording recording = Recording::Expectations);

    // A 14-byte MPEG-2 pack header (plus 0xFF stuffing, 0-7 bytes); the SCR advances by
    // itself.
    void packHeader(std::uint8_t stuffing = 0);
    // A system header with these bounds (video 0-31, audio 0-63). Right after the first pack
    // header of the stream, byte 24 & 0x1F is the video bound and byte 23 >> 2 the audio one.
    void systemHeader(int videoBound, int audioBound);

    // A PES packet with `payload` bytes of the stream's pattern. For private stream 1 the
    // sub-stream header (by its id, as in the table above) comes between the PES header and
    // the payload. Refused: stream ids 0xB9-0xBC, 0xBE, 0xBF (see the functions below) and
    // ids under 0xB9; 0xFD without extension 2; extension 2 on any other recognised id; fake
    // start codes in a packet a demuxer does not recognise.
    void pes(StreamRef stream, std::size_t payload, PesOptions options = {});
    // A VC-1 packet: 0xFD with the extension flags byte and extension 2 set to `extension`.
    // The same with these payload bytes in place of the stream's pattern (LPCM samples); they
    // are expected in the slot's output as given.
    void pes(StreamRef stream, std::span<const std::uint8_t> payload, PesOptions options = {});
    void vc1(std::uint8_t extension, std::size_t payload, PesOptions options = {});
    // 00 00 01 id 00 00: a packet whose length field is zero and that holds nothing more.
    void zeroLengthPacket(std::uint8_t streamId);
    // A packet a demuxer passes over by its length: 0xBC, 0xBE or 0xBF with `length` bytes.
    // Plain padding is 0xFF; fake contents end with a whole fake start code (00 00 01 E3).
    void skipPacket(std::uint8_t streamId, std::size_t length, Contents contents = Contents::Plain);
    // A padding packet that brings the stream to the next multiple of `boundary`; nothing
    // when it is there already. Throws when the gap is under the six bytes of a packet.
    void padToBoundary(std::size_t boundary);
    // One packet filling the rest of the current pack of `packSize` bytes, with at most
    // `most` payload bytes; a gap under six bytes becomes header stuffing, a larger one a
    // padding packet. Returns the payload bytes written.
    std::size_t fillPack(StreamRef stream, std::size_t most, PesOptions options = {},
                         std::size_t packSize = 2048);

    // Bytes of a PES packet of this stream before its payload, start code included.
    static std::size_t headerSize(StreamRef stream, const PesOptions& options);

    // Position in the whole stream (bytes taken away by take() included).
    std::uint64_t offset() const { return base_ + bytes_.size(); }
    // The bytes written since the start or since the last take().
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Hands over the bytes written so far and forgets them (for streams too large to hold).
    std::vector<std::uint8_t> take();

    // What a demuxer must produce from the first `end` bytes of the stream (a file that ends
    // there, or a pass that stops there), writing a payload byte only where `written` says so.
    // Needs Recording::Expectations.
    Expected expect(std::uint64_t end = kWholeStream, const WriteFilter& written = {}) const;

private:
    enum class AudioFamily { None, Lpcm, Mlp, Other };
    struct Finding {
        std::uint64_t offset; // of the byte that identifies the stream
        Slot slot;
        std::int32_t code;
        std::string line;
    };
    struct Piece {
        Slot slot;
        std::uint64_t offset; // in the stream
        std::size_t length;
        std::size_t from; // in data_[slot]
    };
    class Pattern {
    public:
        explicit Pattern(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
        void append(std::vector<std::uint8_t>& out, std::size_t n, Contents contents);

    private:
        static constexpr std::size_t kPlainRun = 23; // plain bytes between fake snippets
        std::uint8_t plain();
        std::uint32_t state_;
        std::size_t snippet_ = 0;
        std::size_t snippetPos_ = std::numeric_limits<std::size_t>::max();
        std::size_t plainRun_ = kPlainRun - 4;
    };

    void put(std::uint8_t b) { bytes_.push_back(b); }
    void put(std::initializer_list<std::uint8_t> bs) { bytes_.insert(bytes_.end(), bs); }
    void putTimestamp(unsigned prefix, std::uint64_t value);
    Pattern& pattern(std::uint32_t key);
    void checkHeader(std::uint64_t packetStart, std::uint64_t headerEnd) const;
    void found(std::uint64_t at, Slot slot, std::int32_t code, const char* prefix);
    void payloadTo(std::optional<Slot> slot, std::uint64_t at, std::size_t from);

    std::uint32_t seed_;
    Recording recording_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t base_ = 0;
    std::uint64_t scr_ = 0;
    std::uint64_t pts_ = 90000;
    bool firstPackPlain_ = false;
    std::map<std::uint32_t, Pattern> patterns_;
    AudioFamily lastAudio_ = AudioFamily::None;
    std::string systemHeaderLine_;
    std::vector<Finding> findings_;
    std::vector<Piece> pieces_;
    std::map<Slot, std::vector<std::uint8_t>> data_;
};

// Writes bytes to a file, replacing it; throws std::runtime_error on failure.
void writeFile(const std::string& path, std::span<const std::uint8_t> bytes);

// The stream cut at the given offsets (ascending; 0 and the end may be given) into blocks.
std::vector<std::span<const std::uint8_t>> splitAt(std::span<const std::uint8_t> bytes,
                                                   const std::vector<std::size_t>& cuts);

} // namespace quorvel::testmux
