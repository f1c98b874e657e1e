// The stream boxes' order, names and captions, made from the catalogue's stream codes.
#include "commands/StreamPanel.h"

#include <algorithm>

namespace quorvel {

const std::vector<BoxId>& streamBoxes() {
    static const std::vector<BoxId> boxes = [] {
        std::vector<BoxId> list;
        for (int n = 0; n < kVideoSlots; ++n) {
            list.push_back({StreamKind::Video, n});
        }
        for (int n = 0; n < kAudioSlots; ++n) {
            list.push_back({StreamKind::Audio, n});
        }
        for (int n = 0; n < kSubpictureBoxes; ++n) {
            list.push_back({StreamKind::Subpicture, n});
        }
        return list;
    }();
    return boxes;
}

std::string resetCaption(StreamKind kind) {
    switch (kind) {
    case StreamKind::Video:
        return "No video stream";
    case StreamKind::Audio:
        return "No audio stream";
    case StreamKind::Subpicture:
        return "No subpicture";
    }
    return {};
}

std::string VideoStreamTypeName(StreamCode code) {
    if (code == kNoStream) {
        return "No video stream";
    }
    if (code == 0x55 || code == 0x56) {
        return "VC-1.stream";
    }
    if (code == 0xE0 || code == 0xE1) {
        return "MPEG-2.stream";
    }
    if (code == 0xE2 || code == 0xE3) {
        return "AVC.stream";
    }
    return {};
}

std::string AudioStreamTypeName(StreamCode code) {
    if (code == kNoStream) {
        return "No audio stream";
    }
    if (code >= 0x80 && code <= 0x87) {
        return "DD.stream";
    }
    if (code >= 0x88 && code <= 0x8F) {
        return "DTSHD.stream";
    }
    if (code >= 0xA0 && code <= 0xA7) {
        return "LPCM.stream";
    }
    if (code >= 0xB0 && code <= 0xB7) {
        return "MLP.stream";
    }
    if (code >= 0xC0 && code <= 0xCF) {
        return "DD+.stream";
    }
    return {};
}

std::string boxSuffix(StreamKind kind, int box) {
    const std::string digits = std::to_string(box);
    if (kind == StreamKind::Video) {
        return "." + digits;
    }
    return (box < 10 ? ".0" : ".") + digits;
}

std::string streamTypeName(StreamKind kind, StreamCode code) {
    switch (kind) {
    case StreamKind::Video:
        return VideoStreamTypeName(code);
    case StreamKind::Audio:
        return AudioStreamTypeName(code);
    case StreamKind::Subpicture:
        return "Subpicture";
    }
    return {};
}

std::string streamCaption(StreamKind kind, int box, StreamCode code) {
    return streamTypeName(kind, code) + boxSuffix(kind, box);
}

std::string boxName(BoxId id) {
    const char letter = id.kind == StreamKind::Video   ? 'v'
                        : id.kind == StreamKind::Audio ? 'a'
                                                       : 's';
    return letter + boxSuffix(id.kind, id.box).substr(1);
}

std::optional<BoxId> parseBoxName(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 ||
        name.find_first_not_of("0123456789", 1) != std::string_view::npos) {
        return std::nullopt;
    }
    StreamKind kind{};
    switch (name[0]) {
    case 'v':
        kind = StreamKind::Video;
        break;
    case 'a':
        kind = StreamKind::Audio;
        break;
    case 's':
        kind = StreamKind::Subpicture;
        break;
    default:
        return std::nullopt;
    }
    const BoxId id{kind, std::stoi(std::string(name.substr(1)))};
    const auto& boxes = streamBoxes();
    return std::find(boxes.begin(), boxes.end(), id) != boxes.end() ? std::optional(id)
                                                                    : std::nullopt;
}

std::vector<BoxFill> boxesFromCatalogue(const Catalogue& catalogue) {
    std::vector<BoxFill> fills;
    for (const BoxId& id : streamBoxes()) {
        const StreamCode code = catalogue.entry(id.kind, id.box);
        const bool found = code >= 0;
        fills.push_back({id, found, found ? streamCaption(id.kind, id.box, code) : std::string()});
    }
    return fills;
}

} // namespace quorvel
