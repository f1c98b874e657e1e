// The stream boxes' order, names and captions, made from the stream tables and the
// catalogue's stream codes.
#include "commands/StreamPanel.h"

#include <algorithm>

namespace quorvel {

// Turns stream kinds, box numbers and codes into the boxes' order and texts, driven by the rows of
// kStreamKinds. streamBoxes builds its list on the first call and then hands out the same one, and
// boxesFromCatalogue follows its order. A caption joins a type name, taken from the stream's code,
// to a suffix taken from the box number. boxName and parseBoxName convert between a BoxId and its
// short name.
const std::vector<BoxId>& streamBoxes() {
    static const std::vector<BoxId> boxes = [] {
        std::vector<BoxId> list;
        for (const StreamKindInfo& kind : kStreamKinds) {
            for (int n = 0; n < kind.boxes; ++n) {
                list.push_back({kind.kind, n});
            }
        }
        return list;
    }();
    return boxes;
}

std::string resetCaption(StreamKind kind) {
    return kindInfo(kind).reset;
}

std::array<std::string, kStreamKinds.size()> defaultExtensions() {
    std::array<std::string, kStreamKinds.size()> extensions;
    for (const StreamKindInfo& kind : kStreamKinds) {
        // Placed by the kind's value and not by its row, so the values must run from 0 to one less
        // than the number of kinds.
        extensions[static_cast<std::size_t>(kind.kind)] = kind.defaultExtension;
    }
    return extensions;
}

std::string streamTypeName(StreamKind kind, StreamCode code) {
    const StreamTypeInfo* type = typeOfEntry(kind, code);
    if (type != nullptr) {
        return type->name;
    }
    // A code of no known type gives an empty text; only kNoStream falls back to the reset caption.
    return code == kNoStream ? resetCaption(kind) : std::string();
}

std::string VideoStreamTypeName(StreamCode code) {
    return streamTypeName(StreamKind::Video, code);
}

std::string AudioStreamTypeName(StreamCode code) {
    return streamTypeName(StreamKind::Audio, code);
}

std::string boxSuffix(StreamKind kind, int box) {
    std::string suffix(1, '.');
    suffix += boxNumber(kind, box);
    return suffix;
}

std::string streamCaption(StreamKind kind, int box, StreamCode code) {
    return streamTypeName(kind, code) + boxSuffix(kind, box);
}

std::string boxName(BoxId id) {
    std::string name(1, kindInfo(id.kind).letter);
    name += boxNumber(id.kind, id.box);
    return name;
}

std::optional<BoxId> parseBoxName(std::string_view name) {
    // At most two characters can follow the letter, and all must be digits, so std::stoi below can
    // neither fail nor overflow.
    if (name.size() < 2 || name.size() > 3 ||
        name.find_first_not_of("0123456789", 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto kind =
        std::find_if(kStreamKinds.begin(), kStreamKinds.end(),
                     [&](const StreamKindInfo& row) { return row.letter == name[0]; });
    if (kind == kStreamKinds.end()) {
        return std::nullopt;
    }
    const BoxId id{kind->kind, std::stoi(std::string(name.substr(1)))};
    // A well-formed name can still lie past the kind's boxes: "v2" is refused, as video has only
    // boxes 0 and 1.
    return id.box < kind->boxes ? std::optional(id) : std::nullopt;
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
