// Where an access unit starts in a packet's payload: the first-access-unit pointer of the
// audio sub-stream header, confirmed by the unit's own sync word, and the start codes that
// open a picture of each video type. A stream cut between two files is cut there.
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

// Finds the first start code that opens a picture of this video type (MPEG-2: a sequence
// header, a GOP or a picture; H.264: an access unit delimiter or a sequence parameter set;
// VC-1: a sequence header, an entry point or a frame). `history` holds the last three bytes
// before `data` (shifted in by the caller; zero at the start). Returns the offset of the
// start code's first 00 in `data` (negative when it began in the bytes before), or none.
std::optional<std::ptrdiff_t> findPictureStart(StreamType type, std::uint32_t& history,
                                               std::span<const std::uint8_t> data);

} // namespace quorvel
