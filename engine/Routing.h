// The write decision: which output slot, if any, a stretch of payload goes to.
#pragma once

#include "engine/Scanner.h"
#include "platform/FileStreams.h"

#include <array>
#include <optional>

namespace quorvel {

// The output files of a Demux job; a null slot holds no open file.
struct OutputSlots {
    std::array<ByteSink*, kVideoSlots> VideoOut{};
    std::array<ByteSink*, kAudioSlots> AudioOut{};
    std::array<ByteSink*, kSubpictureBoxes> SubpictureOut{};

    // The slot itself, or null for a number outside the kind's slots.
    ByteSink** find(StreamKind kind, int n);
    ByteSink* slot(StreamKind kind, int n) const;
};

// The checked marks of the stream boxes, read at each decision.
class Gates {
public:
    virtual ~Gates() = default;
    virtual bool isChecked(StreamKind kind, int box) const = 0;
};

// The stream box a packet's payload belongs to: video, audio or subpicture packets with
// their slot; nothing for every other kind of packet.
struct PacketSlot {
    StreamKind kind;
    int n;
};
std::optional<PacketSlot> packetSlot(const ScannerState& state);

// The slot a stretch of this packet is written to, or null. MPEG audio (stream ids
// 0xC0..0xCF) has no slot of its own and is written nowhere.
ByteSink* writeTarget(const ScannerState& state, const OutputSlots& slots, const Gates& gates);

} // namespace quorvel
