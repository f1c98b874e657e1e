// The output slots by kind and number, and which of them a payload stretch is written to.
#include "engine/Routing.h"

namespace quorvel {

ByteSink** OutputSlots::find(StreamKind kind, int n) {
    return slotOf(kind, n, VideoOut, AudioOut, SubpictureOut);
}

ByteSink* OutputSlots::slot(StreamKind kind, int n) const {
    ByteSink* const* found = slotOf(kind, n, VideoOut, AudioOut, SubpictureOut);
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
