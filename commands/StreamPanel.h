// The stream boxes as data: their order, reset captions, type names and stream captions.
#pragma once

#include "engine/Catalogue.h"
#include "engine/StreamTypes.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// One of the 34 boxes that stand for a catalogue slot (cbVideo0, cbVideo1, cbAudio00 ..
// cbAudio15, cbSub00 .. cbSub15); cbVideo2 .. cbVideo7 are never used.
struct BoxId {
    StreamKind kind;
    int box;
    friend auto operator<=>(const BoxId&, const BoxId&) = default;
};

// The 34 boxes in processing order: video 0-1, audio 00-15, subpicture 00-15.
const std::vector<BoxId>& streamBoxes();

// "No video stream", "No audio stream", "No subpicture".
std::string resetCaption(StreamKind kind);

// "mpv", "mpa", "sup", in the order of the stream kinds.
std::array<std::string, kStreamKinds.size()> defaultExtensions();

std::string VideoStreamTypeName(StreamCode code);
std::string AudioStreamTypeName(StreamCode code);
// The type name of a box's stream: the video or audio name, "Subpicture" for subpictures.
std::string streamTypeName(StreamKind kind, StreamCode code);

// ".0", ".07": the box's own number, never the stream code.
std::string boxSuffix(StreamKind kind, int box);

// The caption Read EVO gives a box whose entry holds a stream: "DD+.stream.03",
// "VC-1.stream.0", "Subpicture.05".
std::string streamCaption(StreamKind kind, int box, StreamCode code);

// "v0", "a03", "s15": how the command-line tool names a box.
std::string boxName(BoxId id);
// The box a name stands for: its letter and one or two digits ("a3" and "a03" alike).
std::optional<BoxId> parseBoxName(std::string_view name);

// What Read EVO makes of a box after its scan.
struct BoxFill {
    BoxId id;
    bool checked;        // enabled and checked alike
    std::string caption; // the stream caption; empty when the box keeps its reset caption
};

// Every one of the 34 boxes in processing order, filled from the catalogue.
std::vector<BoxFill> boxesFromCatalogue(const Catalogue& catalogue);

} // namespace quorvel
