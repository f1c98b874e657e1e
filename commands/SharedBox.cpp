// The shared-box and format-change warnings.
#include "commands/SharedBox.h"

#include "commands/StreamPanel.h"

#include <array>
#include <cstdio>

namespace quorvel {

namespace {

// Words two warnings as strings and hands them back for the caller to show; boxName supplies the
// box in both, so they name a box alike.
std::string named(StreamKind kind, StreamCode code) {
    // Sixteen characters hold "0x", eight hex digits and the terminator; %02X pads short codes, so
    // 5 prints as 0x05.
    std::array<char, 16> hex{};
    std::snprintf(hex.data(), hex.size(), "0x%02X", static_cast<unsigned>(code));
    return streamTypeName(kind, code) + " " + hex.data();
}

} // namespace

std::string sharedBoxWarning(StreamKind kind, int slot, StreamCode held, StreamCode code) {
    return "box " + boxName({kind, slot}) + " holds two streams, " + named(kind, held) + " and " +
           named(kind, code) + ": both are written to its one output";
}

std::string formatChangeLine(StreamKind kind, int slot, const Catalogue& catalogue,
                             const StreamDetails& first, const StreamDetails& later) {
    return formatChangeWarning(boxName({kind, slot}) + " " +
                                   streamCaption(kind, slot, catalogue.entry(kind, slot)),
                               first, later);
}

} // namespace quorvel
