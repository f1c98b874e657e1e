// The picture size, as the video parsers read it from the first sequence header.
#include "engine/PictureSize.h"

#include "engine/StreamDetails.h"

namespace quorvel {

std::optional<PictureSize> sequencePictureSize(StreamType type,
                                               std::span<const std::uint8_t> bytes) {
    if (type == StreamType::Vc1Video) {
        return std::nullopt;
    }
    const StreamDetails details = readVideoDetails(type, bytes).details;
    if (!details.width || !details.height) {
        return std::nullopt;
    }
    return PictureSize{*details.width, *details.height};
}

} // namespace quorvel
