// Entering the first stream found for each slot into the catalogue, and the line it logs.
#include "engine/Catalogue.h"

namespace quorvel {

void Catalogue::reset() {
    VideoStreams.fill(kNoStream);
    AudioStreams.fill(kNoStream);
    SubpictureStreams.fill(kNoStream);
}

bool Catalogue::enter(StreamType type, int slot, StreamCode code) {
    StreamCode* entryPtr =
        slotOf(kindOf(type), slot, VideoStreams, AudioStreams, SubpictureStreams);
    if (entryPtr == nullptr || *entryPtr != kNoStream) {
        return false;
    }
    *entryPtr = code;
    return true;
}

StreamCode Catalogue::entry(StreamKind kind, int slot) const {
    const StreamCode* entryPtr = slotOf(kind, slot, VideoStreams, AudioStreams, SubpictureStreams);
    return entryPtr ? *entryPtr : kNoStream;
}

std::string detectionLine(StreamType type, int slot) {
    return std::string(typeInfo(type).detection) + " stream " + std::to_string(slot) + " found!";
}

} // namespace quorvel
