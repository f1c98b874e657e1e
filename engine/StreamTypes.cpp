// Look-ups in the stream type and kind tables.
#include "engine/StreamTypes.h"

namespace quorvel {

const StreamTypeInfo* typeOfEntry(StreamKind kind, StreamCode code) {
    const StreamTypeInfo* only = nullptr;
    int rows = 0;
    for (const StreamTypeInfo& row : kStreamTypes) {
        if (row.kind == kind) {
            only = &row;
            ++rows;
        }
    }
    // A kind with a single row is settled without its ids, since a subpicture entry holds the mark
    // 1, which lies outside 0x20..0x3F.
    if (rows == 1) {
        return only;
    }
    for (const StreamTypeInfo& row : kStreamTypes) {
        if (row.kind == kind && holdsId(row, code)) {
            return &row;
        }
    }
    return nullptr;
}

std::optional<StreamType> catalogueType(StreamKind kind, StreamCode code) {
    // kNoStream is ruled out first, because typeOfEntry would give the subpicture row even for -1.
    const StreamTypeInfo* type = code == kNoStream ? nullptr : typeOfEntry(kind, code);
    return type ? std::optional(type->type) : std::nullopt;
}

std::string boxNumber(StreamKind kind, int box) {
    std::string digits = std::to_string(box);
    const auto width = static_cast<std::size_t>(kindInfo(kind).digits);
    // The width is a minimum: audio box 7 becomes "07" and 12 stays. The test also keeps the
    // unsigned subtraction from wrapping.
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

} // namespace quorvel
