// The write decision: which output slot, if any, a stretch of payload goes to.
#pragma once

#include "engine/Scanner.h"
#include "platform/FileStreams.h"

#include <array>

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

// The slot a stretch of this packet is written to, or null. MPEG audio (stream ids
// 0xC0..0xCF) has no slot of its own and is written nowhere.
ByteSink* writeTarget(const ScannerState& state, const OutputSlots& slots, const Gates& gates);

} // namespace quorvel
