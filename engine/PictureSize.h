// The picture size a video stream's sequence header gives: what subtitles are placed on.
#pragma once

#include "engine/StreamDetails.h"
#include "engine/StreamTypes.h"

#include <cstdint>
#include <optional>
#include <span>

namespace quorvel {

struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The picture subtitles are placed on, from a video stream's details: their width and height,
// none where either is unknown, and none for VC-1, which is left to the default.
std::optional<PictureSize> subtitlePicture(StreamType type,
                                           const std::optional<StreamDetails>& details);

// The size the first sequence header in `bytes` gives: an MPEG-2 sequence header's, or an
// H.264 sequence parameter set's less its cropping. None when `bytes` holds no whole one, and
// for VC-1, which is left to the default.
std::optional<PictureSize> sequencePictureSize(StreamType type,
                                               std::span<const std::uint8_t> bytes);

} // namespace quorvel
