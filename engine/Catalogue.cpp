// Entering the first stream found for each slot into the catalogue, and the line it logs.
#include "engine/Catalogue.h"

namespace quorvel {

namespace {

// The entry of a kind's slot, or null for a slot outside its table.
template <typename Self>
auto entryOf(Self& catalogue, StreamKind kind, int slot) -> decltype(&catalogue.VideoStreams[0]) {
    switch (kind) {
    case StreamKind::Video:
        return slotOf(catalogue.VideoStreams, slot);
    case StreamKind::Audio:
        return slotOf(catalogue.AudioStreams, slot);
    case StreamKind::Subpicture:
        return slotOf(catalogue.SubpictureStreams, slot);
    }
    return nullptr;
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
    StreamCode* entryPtr = entryOf(*this, kindOf(type), slot);
    if (entryPtr == nullptr || *entryPtr != kNoStream) {
        return false;
    }
    *entryPtr = code;
    return true;
}

StreamCode Catalogue::entry(StreamKind kind, int slot) const {
    const StreamCode* entryPtr = entryOf(*this, kind, slot);
    return entryPtr ? *entryPtr : kNoStream;
}

std::string detectionLine(StreamType type, int slot) {
    return detectionPrefix(type) + std::to_string(slot) + " found!";
}

} // namespace quorvel
