#include "engine/Catalogue.h"

namespace quorvel {

namespace {

// The entry of a slot, or null for a slot outside the table.
template <typename Table> auto slotOf(Table& table, int slot) -> decltype(&table[0]) {
    return slot >= 0 && static_cast<std::size_t>(slot) < table.size()
               ? &table[static_cast<std::size_t>(slot)]
               : nullptr;
}

const char* detectionPrefix(StreamType type) {
    switch (type) {
    case StreamType::Mpeg2Video:
        return "MPEG-2 video stream ";
    case StreamType::H264Video:
        return "H.264 video stream ";
    case StreamType::Vc1Video:
        return "VC-1 video stream ";
    case StreamType::DD:
        return "DD audio stream ";
    case StreamType::DtsHd:
        return "DTS HD audio stream ";
    case StreamType::DDPlus:
        return "DD+ audio stream ";
    case StreamType::Lpcm:
        return "LPCM audio stream ";
    case StreamType::Mlp:
        return "MLP audio stream ";
    case StreamType::Subpicture:
        return "Subtitle stream ";
    }
    return "";
}

} // namespace

void Catalogue::reset() {
    VideoStreams.fill(kNoStream);
    AudioStreams.fill(kNoStream);
    SubpictureStreams.fill(kNoStream);
}

bool Catalogue::enter(StreamType type, int slot, StreamCode code) {
    StreamCode* entryPtr = nullptr;
    switch (kindOf(type)) {
    case StreamKind::Video:
        entryPtr = slotOf(VideoStreams, slot);
        break;
    case StreamKind::Audio:
        entryPtr = slotOf(AudioStreams, slot);
        break;
    case StreamKind::Subpicture:
        entryPtr = slotOf(SubpictureStreams, slot);
        break;
    }
    if (entryPtr == nullptr || *entryPtr != kNoStream) {
        return false;
    }
    *entryPtr = code;
    return true;
}

StreamCode Catalogue::entry(StreamKind kind, int slot) const {
    const StreamCode* entryPtr = kind == StreamKind::Video   ? slotOf(VideoStreams, slot)
                                 : kind == StreamKind::Audio ? slotOf(AudioStreams, slot)
                                                             : slotOf(SubpictureStreams, slot);
    return entryPtr ? *entryPtr : kNoStream;
}

std::string detectionLine(StreamType type, int slot) {
    return detectionPrefix(type) + std::to_string(slot) + " found!";
}

} // namespace quorvel
