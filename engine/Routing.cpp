// The output slots by kind and number, and which of them a payload stretch is written to.
#include "engine/Routing.h"

namespace quorvel {

// Turns the kind of the current packet and its slot number into an output slot, or into null when
// there is nowhere to write. Lookups by number go through slotOf over the three arrays, while
// writeTarget first asks packetSlot what the scanner's state says.
OutputSlot* OutputSlots::find(StreamKind kind, int n) {
    return slotOf(kind, n, VideoOut, AudioOut, SubpictureOut);
}

ByteSink* OutputSlots::slot(StreamKind kind, int n) const {
    const OutputSlot* found = slotOf(kind, n, VideoOut, AudioOut, SubpictureOut);
    return found ? found->sink : nullptr;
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

const OutputSlot* writeTarget(const ScannerState& state, const OutputSlots& slots,
                              const Gates& gates) {
    const std::optional<PacketSlot> packet = packetSlot(state);
    if (!packet) {
        return nullptr;
    }
    const OutputSlot* target =
        slotOf(packet->kind, packet->n, slots.VideoOut, slots.AudioOut, slots.SubpictureOut);
    // The sink is tested first, so the box is consulted only for a slot with an open output, and
    // afresh for each stretch.
    return target != nullptr && target->sink != nullptr && gates.isChecked(packet->kind, packet->n)
               ? target
               : nullptr;
}

} // namespace quorvel
