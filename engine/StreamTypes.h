// The stream types of an HD DVD program stream, and the start codes and sub-stream ids by
// which the scanner tells them apart.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvel {

// Catalogue value of a slot: a stream id, stream_id_extension or sub-stream id; -1 for none.
using StreamCode = std::int32_t;
inline constexpr StreamCode kNoStream = -1;
inline constexpr StreamCode kSubpicturePresent = 1;

enum class StreamKind { Video, Audio, Subpicture };

enum class StreamType { Mpeg2Video, H264Video, Vc1Video, DD, DtsHd, DDPlus, Lpcm, Mlp, Subpicture };

constexpr StreamKind kindOf(StreamType type) {
    switch (type) {
    case StreamType::Mpeg2Video:
    case StreamType::H264Video:
    case StreamType::Vc1Video:
        return StreamKind::Video;
    case StreamType::Subpicture:
        return StreamKind::Subpicture;
    default:
        return StreamKind::Audio;
    }
}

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
namespace startcode {
inline constexpr std::uint32_t kPrefix = 0x00000100u;
inline constexpr std::uint32_t kMpeg2Video0 = 0x000001E0u;
inline constexpr std::uint32_t kMpeg2Video1 = 0x000001E1u;
inline constexpr std::uint32_t kH264Video0 = 0x000001E2u;
inline constexpr std::uint32_t kH264Video1 = 0x000001E3u;
inline constexpr std::uint32_t kExtendedStreamId = 0x000001FDu;
inline constexpr std::uint32_t kMpegAudioFirst = 0x000001C0u;
inline constexpr std::uint32_t kMpegAudioLast = 0x000001CFu;
inline constexpr std::uint32_t kPrivateStream1 = 0x000001BDu;
inline constexpr std::uint32_t kProgramStreamMap = 0x000001BCu;
inline constexpr std::uint32_t kPadding = 0x000001BEu;
inline constexpr std::uint32_t kPrivateStream2 = 0x000001BFu;
} // namespace startcode

inline constexpr std::uint8_t kVc1ExtensionFirst = 0x55;
inline constexpr std::uint8_t kVc1ExtensionLast = 0x56;

// Private stream 1 sub-stream ids, as the scanner looks them up at the fourth header byte:
//
//   ids          type     slot       header bytes before the payload (id included)
//   0x20..0x3F   subpicture  id & 0x1F   1   (recognised at the id byte itself)
//   0x80..0x87   DD       id & 0x07    4
//   0x88..0x8F   DTS-HD   id & 0x07    4
//   0xC0..0xCF   DD+      id & 0x0F    4
//   0xA0..0xA7   LPCM     id & 0x0F    7
//   0xB0..0xB7   MLP      id & 0x0F    5
//
// 0xA8..0xAF and 0xB8..0xBF are taken as LPCM and MLP only right after an LPCM or MLP id
// (never catalogued); every other id has its payload passed over.
struct AudioSubstreamRange {
    std::uint8_t first;
    std::uint8_t last;
    StreamType type;
    std::uint8_t slotMask;
    std::uint8_t extraHeaderBytes; // after the four sub-stream header bytes
};

inline constexpr std::array<AudioSubstreamRange, 5> kAudioSubstreams{{
    {0x80, 0x87, StreamType::DD, 0x07, 0},
    {0x88, 0x8F, StreamType::DtsHd, 0x07, 0},
    {0xC0, 0xCF, StreamType::DDPlus, 0x0F, 0},
    {0xA0, 0xA7, StreamType::Lpcm, 0x0F, 3},
    {0xB0, 0xB7, StreamType::Mlp, 0x0F, 1},
}};

inline constexpr std::uint8_t kLpcmCarryFirst = 0xA8;
inline constexpr std::uint8_t kLpcmCarryLast = 0xAF;
inline constexpr std::uint8_t kMlpCarryFirst = 0xB8;
inline constexpr std::uint8_t kMlpCarryLast = 0xBF;

// The element of a per-slot table, or null for a slot outside it.
template <typename Table> constexpr auto slotOf(Table& table, int slot) -> decltype(&table[0]) {
    return slot >= 0 && static_cast<std::size_t>(slot) < table.size()
               ? &table[static_cast<std::size_t>(slot)]
               : nullptr;
}

inline constexpr int kVideoSlots = 2;
inline constexpr int kAudioSlots = 16;
inline constexpr int kSubpictureSlots = 32;
inline constexpr int kSubpictureBoxes = 16;

} // namespace quorvel
