// The output slots by kind and number, and which of them a payload stretch is written to.
#include "engine/Routing.h"

namespace quorvel {

namespace {

template <typename Self>
auto slotIn(Self& slots, StreamKind kind, int n) -> decltype(&slots.VideoOut[0]) {
    switch (kind) {
    case StreamKind::Video:
        return slotOf(slots.VideoOut, n);
    case StreamKind::Audio:
        return slotOf(slots.AudioOut, n);
    case StreamKind::Subpicture:
        return slotOf(slots.SubpictureOut, n);
    }
    return nullptr;
}

} // namespace

ByteSink** OutputSlots::find(StreamKind kind, int n) {
    return slotIn(*this, kind, n);
}

ByteSink* OutputSlots::slot(StreamKind kind, int n) const {
    ByteSink* const* found = slotIn(*this, kind, n);
    return found ? *found : nullptr;
}

std::optional<PacketSlot> packetSlot(const ScannerState& state) {
    switch (state.PacketKind) {
    case KindVideo:
        return PacketSlot{StreamKind::Video, state.VideoSlot};
    case KindAudio:
        return PacketSlot{StreamKind::Audio, state.AudioSlot};
    case KindSubpicture:
        return PacketSlot{StreamKind::Subpicture, state.SubpictureSlot};
    default:
        return std::nullopt;
    }
}

ByteSink* writeTarget(const ScannerState& state, const OutputSlots& slots, const Gates& gates) {
    const std::optional<PacketSlot> packet = packetSlot(state);
    if (!packet) {
        return nullptr;
    }
    ByteSink* target = slots.slot(packet->kind, packet->n);
    return target != nullptr && gates.isChecked(packet->kind, packet->n) ? target : nullptr;
}

} // namespace quorvel
