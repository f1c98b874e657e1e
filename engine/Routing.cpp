#include "engine/Routing.h"

namespace quorvel {

ByteSink* OutputSlots::slot(StreamKind kind, int n) const {
    if (n < 0) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(n);
    switch (kind) {
    case StreamKind::Video:
        return index < VideoOut.size() ? VideoOut[index] : nullptr;
    case StreamKind::Audio:
        return index < AudioOut.size() ? AudioOut[index] : nullptr;
    case StreamKind::Subpicture:
        return index < SubpictureOut.size() ? SubpictureOut[index] : nullptr;
    }
    return nullptr;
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
