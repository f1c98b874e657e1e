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

// The sync words audio units open with, read big-endian: AC-3's and E-AC-3's, a DTS core's and
// a DTS-HD extension substream's; and those at byte 4 of a TrueHD (or MLP) unit that opens
// with a major sync.
inline constexpr std::uint32_t kAc3Sync = 0x0B77;
inline constexpr std::uint32_t kDtsCoreSync = 0x7FFE8001;
inline constexpr std::uint32_t kDtsSubstreamSync = 0x64582025;
inline constexpr std::uint32_t kTrueHdSync = 0xF8726FBA;
inline constexpr std::uint32_t kMlpSync = 0xF8726FBB;

// A TrueHD (or MLP) unit's length in bytes, from its first two bytes: 12 bits of 16-bit
// words below a check nibble.
inline std::size_t mlpUnitLength(std::uint8_t high, std::uint8_t low) {
    return ((std::size_t{high} & 0x0F) << 8 | std::size_t{low}) * 2;
}

// Whether the bytes at a unit's start look like one of this type opens: the sync word of
// AC-3 and E-AC-3 (0B 77), of DTS (7F FE 80 01, or a DTS-HD substream's 64 58 20 25);
// TrueHD's units (see MajorSyncWalk) and LPCM's carry none in every unit, so any offset holds.
// Bytes cut off by the stretch's end are taken on trust.
bool opensAudioUnit(StreamType type, std::span<const std::uint8_t> bytes);

// Walks TrueHD's (and MLP's) access units, from one whose start is known, to the first that
// opens with a major sync (F8 72 6F BA, or BB for MLP, at its byte 4), where a reader can
// begin. A unit's first two bytes hold its length: 12 bits of 16-bit words. The stretches
// are handed in order; a unit whose first 8 bytes are cut by a stretch's end is passed over
// as one without a sync, so that no byte before a found unit lies in an earlier stretch.
class MajorSyncWalk {
public:
    // A unit starts `at` bytes into the next stretch.
    void start(std::size_t at);
    // The offset in `data` of the first unit with a major sync, or none when `data` holds
    // none (or the walk is lost).
    std::optional<std::size_t> find(std::span<const std::uint8_t> data);
    // The units passed over so far.
    std::int64_t passed() const { return passed_; }
    // A unit said it is shorter than its own header: the walk cannot go on.
    bool lost() const { return lost_; }

private:
    std::size_t toNext_ = 0;           // bytes to the next unit's start, from the stretch's
    std::optional<std::uint8_t> high_; // a unit's first byte, cut off from its second
    std::int64_t passed_ = 0;
    bool lost_ = false;
};

// Whether a start code's code byte opens what a decoder of this video type begins at:
// MPEG-2's sequence header (B3), H.264's sequence parameter set (NAL type 7), VC-1's
// sequence header (0F).
bool opensSequence(StreamType type, std::uint8_t code);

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
