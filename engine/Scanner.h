// The program-stream scanner: one struct of pass state and one function over a block.
// Headers and the bytes between packets are read byte by byte; payload and packets passed
// over by length move as whole stretches.
#pragma once

#include "engine/StreamTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace quorvel {

enum PacketKindType : std::uint8_t {
    KindNone,
    KindVideo,
    KindMpegAudio,
    KindPrivate1,
    KindAudio,
    KindSubpicture,
    KindIgnore,
    KindSkipPacket,
};

// Everything that carries from one block to the next; a fresh value is a fresh pass.
struct ScannerState {
    std::uint32_t ShiftRegister = 0;
    PacketKindType PacketKind = KindNone;
    std::int32_t BytesLeft = 0;
    std::uint8_t LengthBytesPending = 0;
    std::uint8_t FixedHeaderLeft = 0;
    std::uint8_t HeaderFlags = 0;
    std::uint8_t HeaderDataLeft = 0; // 8-bit on purpose: the PES_header_data_length field
    std::uint8_t PtsBytesLeft = 0;
    std::uint8_t PtsDtsBytesLeft = 0;
    std::uint8_t ExtensionFlagsPending = 0;
    std::uint8_t ExtensionFlags = 0;
    std::uint8_t PstdBytesLeft = 0;
    std::uint8_t Extension2BytesLeft = 0;
    std::uint8_t SubstreamHeaderLeft = 0;
    std::uint8_t LpcmHeaderLeft = 0;
    std::uint8_t MlpHeaderLeft = 0;
    std::int32_t SkipLeft = 0;
    bool InPayload = false;
    // Part of the current payload stretch has been handed over: a block that opens while it
    // runs goes on with it, and its first byte stays out of ShiftRegister as the rest does.
    bool PayloadBegun = false;
    std::int32_t VideoSlot = -1;
    std::int32_t AudioSlot = -1;
    std::int32_t SubpictureSlot = -1;
    std::optional<StreamType> AudioKind; // of the last listed audio sub-stream id
    // The PTS of the current packet: its five bytes as read, then the 33-bit value, which
    // is handed on with the packet's first payload step.
    std::uint64_t PtsField = 0;
    std::uint64_t PacketPts = 0;
    bool PacketHasPts = false;
    // The stream type of the current packet, once its header has told it.
    std::optional<StreamType> PacketType;
    // The sub-stream header of the current private stream 1 packet as read, its id first,
    // (SubstreamHeaderSize bytes; none for other packets): kept for the outputs that convert
    // payload, never read by the byte loop.
    std::array<std::uint8_t, kSubstreamHeaderMost> SubstreamHeader{};
    std::uint8_t SubstreamHeaderSize = 0;

    bool operator==(const ScannerState&) const = default;
};

// What the scanner tells the rest of the engine.
class ScanListener {
public:
    virtual ~ScanListener() = default;
    // A packet of this stream was recognised (every packet, not only the first).
    virtual void streamFound(StreamType type, int slot, StreamCode code) = 0;
    // A stretch of the current packet's payload, lying inside the block being scanned.
    virtual void payload(const ScannerState& state, const std::uint8_t* data, std::size_t n) = 0;
    // The PTS of the packet whose payload starts now (before its first stretch).
    virtual void presentationTime(const ScannerState& state, std::uint64_t pts) {
        (void)state;
        (void)pts;
    }
};

// How much of the bytes ahead the loop asks the processor for while it works through a
// pack: the header a scan reads, or the whole pack when its payload is to be copied out.
enum class LookAhead : std::uint8_t { Headers, Packs };

// Runs the byte loop over one block.
void scanBlock(ScannerState& state, const std::uint8_t* block, std::size_t n,
               ScanListener& listener, LookAhead lookAhead = LookAhead::Headers);

} // namespace quorvel
