// The stream types and kinds of an HD DVD program stream as two tables, and the start codes
// by which the scanner tells them apart. Every id range, type name, detection line, box
// count, box number and default extension is read from these tables.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvel {

// Catalogue value of a slot: a stream id, stream_id_extension or sub-stream id; -1 for none.
using StreamCode = std::int32_t;
inline constexpr StreamCode kNoStream = -1;
inline constexpr StreamCode kSubpicturePresent = 1;

enum class StreamKind { Video, Audio, Subpicture };

enum class StreamType { Mpeg2Video, H264Video, Vc1Video, DD, DtsHd, DDPlus, Lpcm, Mlp, Subpicture };

// One row per stream type, in the order of StreamType. A stream's slot is its id less the
// first id of its range; the catalogue holds the id itself (subpictures: a mark, 1).
//
//   type     kind        ids          where the id stands          type name      detection
//   MPEG-2   video       0xE0..0xE1   stream id                    MPEG-2.stream  MPEG-2 video
//   H.264    video       0xE2..0xE3   stream id                    AVC.stream     H.264 video
//   VC-1     video       0x55..0x56   stream_id_extension of 0xFD  VC-1.stream    VC-1 video
//   DD       audio       0x80..0x87   sub-stream id of 0xBD        DD.stream      DD audio
//   DTS-HD   audio       0x88..0x8F   sub-stream id                DTSHD.stream   DTS HD audio
//   DD+      audio       0xC0..0xCF   sub-stream id                DD+.stream     DD+ audio
//   LPCM     audio       0xA0..0xA7   sub-stream id                LPCM.stream    LPCM audio
//   MLP      audio       0xB0..0xB7   sub-stream id                MLP.stream     MLP audio
//   subpic.  subpicture  0x20..0x3F   sub-stream id                Subpicture     Subtitle
struct StreamTypeInfo {
    StreamType type;
    StreamKind kind;
    std::uint8_t first;
    std::uint8_t last;
    const char* name;      // in captions and output names
    const char* detection; // "<detection> stream N found!"
};

inline constexpr std::array<StreamTypeInfo, 9> kStreamTypes{{
    {StreamType::Mpeg2Video, StreamKind::Video, 0xE0, 0xE1, "MPEG-2.stream", "MPEG-2 video"},
    {StreamType::H264Video, StreamKind::Video, 0xE2, 0xE3, "AVC.stream", "H.264 video"},
    {StreamType::Vc1Video, StreamKind::Video, 0x55, 0x56, "VC-1.stream", "VC-1 video"},
    {StreamType::DD, StreamKind::Audio, 0x80, 0x87, "DD.stream", "DD audio"},
    {StreamType::DtsHd, StreamKind::Audio, 0x88, 0x8F, "DTSHD.stream", "DTS HD audio"},
    {StreamType::DDPlus, StreamKind::Audio, 0xC0, 0xCF, "DD+.stream", "DD+ audio"},
    {StreamType::Lpcm, StreamKind::Audio, 0xA0, 0xA7, "LPCM.stream", "LPCM audio"},
    {StreamType::Mlp, StreamKind::Audio, 0xB0, 0xB7, "MLP.stream", "MLP audio"},
    {StreamType::Subpicture, StreamKind::Subpicture, 0x20, 0x3F, "Subpicture", "Subtitle"},
}};

constexpr const StreamTypeInfo& typeInfo(StreamType type) {
    return kStreamTypes[static_cast<std::size_t>(type)];
}

constexpr StreamKind kindOf(StreamType type) {
    return typeInfo(type).kind;
}

constexpr bool holdsId(const StreamTypeInfo& row, int id) {
    return id >= row.first && id <= row.last;
}

// The audio rows, as the scanner looks a sub-stream id up at the fourth header byte.
inline constexpr std::span<const StreamTypeInfo> kAudioSubstreams{
    kStreamTypes.data() + static_cast<std::size_t>(StreamType::DD), 5};

// One row per stream kind, in the order of StreamKind.
//
//   kind        boxes  catalogue  box name      reset caption     default extension
//   video       2      16         v0, v1        No video stream   mpv
//   audio       16     16         a00 .. a15    No audio stream   mpa
//   subpicture  16     32         s00 .. s15    No subpicture     sup
struct StreamKindInfo {
    StreamKind kind;
    int boxes;         // stream boxes, and output slots, numbered from 0
    int entries;       // catalogue entries
    char letter;       // box names: letter and box number
    int digits;        // a box number has at least this many digits
    const char* name;  // "video", "audio", "subpicture"
    const char* reset; // the caption of a box without a stream
    const char* defaultExtension;
};

inline constexpr std::array<StreamKindInfo, 3> kStreamKinds{{
    {StreamKind::Video, 2, 16, 'v', 1, "video", "No video stream", "mpv"},
    {StreamKind::Audio, 16, 16, 'a', 2, "audio", "No audio stream", "mpa"},
    {StreamKind::Subpicture, 16, 32, 's', 2, "subpicture", "No subpicture", "sup"},
}};

constexpr const StreamKindInfo& kindInfo(StreamKind kind) {
    return kStreamKinds[static_cast<std::size_t>(kind)];
}

inline constexpr int kVideoSlots = kindInfo(StreamKind::Video).boxes;
inline constexpr int kAudioSlots = kindInfo(StreamKind::Audio).boxes;
inline constexpr int kSubpictureBoxes = kindInfo(StreamKind::Subpicture).boxes;
inline constexpr int kSubpictureSlots = kindInfo(StreamKind::Subpicture).entries;

// The element of a per-slot table, or null for a slot outside it.
template <typename Table> constexpr auto slotOf(Table& table, int slot) -> decltype(&table[0]) {
    return slot >= 0 && static_cast<std::size_t>(slot) < table.size()
               ? &table[static_cast<std::size_t>(slot)]
               : nullptr;
}

// The element for slot n of a kind, out of three per-kind tables (video, audio,
// subpicture); null for a slot outside the kind's table.
template <typename Video, typename Audio, typename Subpicture>
constexpr auto slotOf(StreamKind kind, int n, Video& video, Audio& audio, Subpicture& subpicture)
    -> decltype(&video[0]) {
    switch (kind) {
    case StreamKind::Video:
        return slotOf(video, n);
    case StreamKind::Audio:
        return slotOf(audio, n);
    case StreamKind::Subpicture:
        return slotOf(subpicture, n);
    }
    return nullptr;
}

// The type of a catalogue entry of a kind: the row whose ids hold the code; for a kind of
// one type (subpictures), that type whatever the code. Null for a code no row holds.
const StreamTypeInfo* typeOfEntry(StreamKind kind, StreamCode code);

// The stream type a catalogue entry denotes; nothing for -1 or a code of no type.
std::optional<StreamType> catalogueType(StreamKind kind, StreamCode code);

// "0", "07": a box's number with the digits of its kind.
std::string boxNumber(StreamKind kind, int box);

// Start codes, as the last four bytes read (oldest byte highest):
//
//   00 00 01 E0, E1   MPEG-2 video          slot = id & 1
//   00 00 01 E2, E3   H.264 video           slot = id & 1
//   00 00 01 FD       extended stream id    VC-1 when stream_id_extension is 0x55 or 0x56
//   00 00 01 C0..CF   MPEG audio            no slot of its own
//   00 00 01 BD       private stream 1      sub-stream header follows the PES header
//   00 00 01 BC, BE, BF  stream map, padding, private stream 2: passed over by length
//
// Pack (BA), system header (BB), end code (B9) and all other ids are not start codes here.
constexpr std::uint32_t startCodeOf(std::uint8_t streamId) {
    return 0x00000100u | streamId;
}

namespace startcode {
inline constexpr std::uint32_t kMpeg2Video0 = startCodeOf(typeInfo(StreamType::Mpeg2Video).first);
inline constexpr std::uint32_t kMpeg2Video1 = startCodeOf(typeInfo(StreamType::Mpeg2Video).last);
inline constexpr std::uint32_t kH264Video0 = startCodeOf(typeInfo(StreamType::H264Video).first);
inline constexpr std::uint32_t kH264Video1 = startCodeOf(typeInfo(StreamType::H264Video).last);
inline constexpr std::uint32_t kExtendedStreamId = startCodeOf(0xFD);
inline constexpr std::uint32_t kMpegAudioFirst = startCodeOf(0xC0);
inline constexpr std::uint32_t kMpegAudioLast = startCodeOf(0xCF);
inline constexpr std::uint32_t kPrivateStream1 = startCodeOf(0xBD);
inline constexpr std::uint32_t kProgramStreamMap = startCodeOf(0xBC);
inline constexpr std::uint32_t kPadding = startCodeOf(0xBE);
inline constexpr std::uint32_t kPrivateStream2 = startCodeOf(0xBF);
} // namespace startcode

inline constexpr std::uint8_t kVc1ExtensionFirst = typeInfo(StreamType::Vc1Video).first;
inline constexpr std::uint8_t kVc1ExtensionLast = typeInfo(StreamType::Vc1Video).last;

// Sub-stream ids of private stream 1 that no row holds: 0xA8..0xAF and 0xB8..0xBF are taken
// as LPCM and MLP only right after an LPCM or MLP id (never catalogued); every other id has
// its payload passed over. The header bytes before the payload, sub-stream id included: 1
// for subpictures (recognised at the id byte itself), 4 for DD, DTS-HD and DD+, 7 for LPCM,
// 5 for MLP.
inline constexpr std::uint8_t kLpcmCarryFirst = 0xA8;
inline constexpr std::uint8_t kLpcmCarryLast = 0xAF;
inline constexpr std::uint8_t kMlpCarryFirst = 0xB8;
inline constexpr std::uint8_t kMlpCarryLast = 0xBF;
inline constexpr std::size_t kSubstreamHeaderMost = 7;

} // namespace quorvel
