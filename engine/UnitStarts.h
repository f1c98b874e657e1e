// Where an access unit starts in a packet's payload: the first-access-unit pointer of the
// audio sub-stream header, confirmed by the unit's own sync word, and the start codes a
// decoder of each video type can begin at; and the count of a video's pictures. A stream cut
// between two files is cut there.
#pragma once

#include "engine/StreamTypes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace quorvel {

// The audio sub-stream header, as the scanner reads it: the sub-stream id, the number of
// access units whose first byte lies in this packet, and a 16-bit pointer to the first of
// them, counted from the pointer's last byte (so 1 is the byte after the pointer). LPCM and
// MLP have further header bytes after the pointer, which it counts too.
struct AudioUnitHeader {
    int units = 0;
    std::optional<std::size_t> firstUnit; // offset in the payload; none when no unit starts
};
std::optional<AudioUnitHeader> audioUnitHeader(std::span<const std::uint8_t> substreamHeader);

// Whether the bytes at a unit's start look like one of this type opens: the sync word of
// AC-3 and E-AC-3 (0B 77), of DTS (7F FE 80 01, or a DTS-HD substream's 64 58 20 25);
// TrueHD's units carry no sync word of their own and LPCM none at all, so any offset holds.
// Bytes cut off by the stretch's end are taken on trust.
bool opensAudioUnit(StreamType type, std::span<const std::uint8_t> bytes);

// Finds the first start code a decoder can begin at, for this video type (MPEG-2 and VC-1:
// a sequence header; H.264: a sequence parameter set): a muxer reading a file that starts
// elsewhere drops the pictures before it. `history` holds the last three bytes before `data`
// (shifted in by the caller; zero at the start). Returns the offset of the start code's first
// 00 in `data` (negative when it began in the bytes before), or none.
std::optional<std::ptrdiff_t> findEntryPoint(StreamType type, std::uint32_t& history,
                                             std::span<const std::uint8_t> data);

// Counts the pictures that start in `data`: MPEG-2 picture headers, H.264 access unit
// delimiters, VC-1 frame start codes; `history` as for findEntryPoint. The bytes are looked
// at where a 01 byte stands, so the count costs little more than a search for that byte.
std::size_t countPictures(StreamType type, std::uint32_t& history,
                          std::span<const std::uint8_t> data);

} // namespace quorvel
