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

ByteSink* writeTarget(const ScannerState& state, const OutputSlots& slots, const Gates& gates) {
    StreamKind kind{};
    int n = -1;
    switch (state.PacketKind) {
    case KindVideo:
        kind = StreamKind::Video;
        n = state.VideoSlot;
        break;
    case KindAudio:
        kind = StreamKind::Audio;
        n = state.AudioSlot;
        break;
    case KindSubpicture:
        kind = StreamKind::Subpicture;
        n = state.SubpictureSlot;
        break;
    default:
        return nullptr;
    }
    ByteSink* target = slots.slot(kind, n);
    return target != nullptr && gates.isChecked(kind, n) ? target : nullptr;
}

} // namespace quorvel
