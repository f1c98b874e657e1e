// The picture size, as the video parsers read it from the first sequence header.
#include "engine/PictureSize.h"

namespace quorvel {

std::optional<PictureSize> subtitlePicture(StreamType type,
                                           const std::optional<StreamDetails>& details) {
    if (type == StreamType::Vc1Video || !details || !details->width || !details->height) {
        return std::nullopt;
    }
    return PictureSize{*details->width, *details->height};
}

std::optional<PictureSize> sequencePictureSize(StreamType type,
                                               std::span<const std::uint8_t> bytes) {
    return subtitlePicture(type, readVideoDetails(type, bytes).details);
}

} // namespace quorvel
