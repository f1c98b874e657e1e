// The write decision: which output slot, if any, a stretch of payload goes to.
#pragma once

#include "engine/PayloadSink.h"
#include "engine/Scanner.h"
#include "platform/ByteStreams.h"

#include <array>
#include <cstddef>
#include <optional>

namespace quorvel {

// One output slot: the file payload is lent to, or an output that converts and is handed
// each stretch with its origin. Which of the two is settled when the output is placed, so
// the pass never asks a sink what it is.
struct OutputSlot {
    ByteSink* sink = nullptr;          // null: no open file
    PayloadSink* converting = nullptr; // the same output, when it converts

    OutputSlot() = default;
    OutputSlot(std::nullptr_t) {}
    OutputSlot(ByteSink* plain) : sink(plain) {}
    OutputSlot(PayloadSink* output) : sink(output), converting(output) {}
};

// The output files of a Demux job; a slot without a sink holds no open file.
struct OutputSlots {
    std::array<OutputSlot, kVideoSlots> VideoOut{};
    std::array<OutputSlot, kAudioSlots> AudioOut{};
    std::array<OutputSlot, kSubpictureBoxes> SubpictureOut{};

    // The slot itself, or null for a number outside the kind's slots.
    OutputSlot* find(StreamKind kind, int n);
    // The slot's sink; null for an empty slot or a number outside the kind's slots.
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
const OutputSlot* writeTarget(const ScannerState& state, const OutputSlots& slots,
                              const Gates& gates);

} // namespace quorvel
