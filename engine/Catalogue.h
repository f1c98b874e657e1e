// The stream catalogue: the first stream found for each slot, and its detection line.
#pragma once

#include "engine/StreamTypes.h"

#include <array>
#include <string>

namespace quorvel {

struct Catalogue {
    std::array<StreamCode, kindInfo(StreamKind::Video).entries> VideoStreams{};
    std::array<StreamCode, kindInfo(StreamKind::Audio).entries> AudioStreams{};
    std::array<StreamCode, kSubpictureSlots> SubpictureStreams{};

    Catalogue() { reset(); }

    // Every entry to -1, at the start of each pass.
    void reset();

    // Enters the stream if its slot is still empty; returns whether it did.
    bool enter(StreamType type, int slot, StreamCode code);

    // The entry of a box's slot; -1 for a slot out of range.
    StreamCode entry(StreamKind kind, int slot) const;
};

// "DD+ audio stream 3 found!" and the like.
std::string detectionLine(StreamType type, int slot);

} // namespace quorvel
