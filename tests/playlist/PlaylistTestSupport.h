// Test helpers of the playlist tests: the in-memory source, feeding in pieces, and a sink
// that records every call of the title stage in order.
#pragma once

#include "playlist/TitleStage.h"
#include "playlist/XplReader.h"
#include "tests/support/MemorySource.h"

#include <string>
#include <string_view>
#include <vector>

namespace quorvel::test {

// Feeds the bytes to the reader in pieces that end at the given offsets (and at the end).
inline void feedInPieces(XplReader& reader, std::string_view bytes,
                         const std::vector<std::size_t>& cuts) {
    std::size_t from = 0;
    for (const std::size_t cut : cuts) {
        reader.feed(bytes.substr(from, cut - from));
        from = cut;
    }
    reader.feed(bytes.substr(from));
}

// The lines as the file view shows them.
inline std::vector<std::string> shownLines(const std::vector<TagLine>& lines) {
    std::vector<std::string> shown;
    for (const TagLine& line : lines) {
        shown.push_back(shownTagLine(line));
    }
    return shown;
}

// Lines given as shown, with their leading indentation units taken back as the count, each
// of the kind its text begins with and on a line of the file of its own (the first on 1).
inline std::vector<TagLine> tagLines(const std::vector<std::string>& shown) {
    std::vector<TagLine> lines;
    for (const std::string& text : shown) {
        TagLine line;
        std::size_t at = 0;
        while (text.compare(at, kIndentUnit.size(), kIndentUnit) == 0) {
            ++line.indent;
            at += kIndentUnit.size();
        }
        line.text = text.substr(at);
        line.kind = line.text.size() > 1 && line.text[0] == '<'
                        ? tagKindAfterOpen(static_cast<std::uint8_t>(line.text[1]))
                        : TagKind::Other;
        line.fileLine = static_cast<std::int64_t>(lines.size()) + 1;
        lines.push_back(line);
    }
    return lines;
}

inline const char* kindText(StreamKind kind) {
    switch (kind) {
    case StreamKind::Video:
        return "Video";
    case StreamKind::Audio:
        return "Audio";
    case StreamKind::Subpicture:
        return "Subpicture";
    }
    return "";
}

// Records the tree like RecordingSink and, besides, every call as one line in call order:
// "clear", "root Info", "+Audio <text>", "log <line>", "box Audio 3 <label> hint".
class EventSink final : public RecordingSink {
public:
    std::vector<std::string> events;

    void clearTree() override {
        RecordingSink::clearTree();
        events.push_back("clear");
    }
    void addRoot(TreeRoot root, const std::string& text) override {
        RecordingSink::addRoot(root, text);
        events.push_back("root " + text);
    }
    void addChild(TreeRoot root, const std::string& text) override {
        RecordingSink::addChild(root, text);
        events.push_back(std::string("+") + treeRootText(root) + " " + text);
    }
    void log(const std::string& line) override {
        RecordingSink::log(line);
        events.push_back("log " + line);
    }
    void setBox(StreamKind kind, int box, const std::string& label, bool setHint) override {
        RecordingSink::setBox(kind, box, label, setHint);
        events.push_back(std::string("box ") + kindText(kind) + " " + std::to_string(box) + " " +
                         label + (setHint ? " hint" : ""));
    }
};

// The events of a title stage that found its title, before its first line is scanned.
inline std::vector<std::string> treeRebuilt(std::vector<std::string> then) {
    std::vector<std::string> events{"clear",      "root Info",     "root Video",
                                    "root Audio", "root Subtitle", "root Chapter"};
    events.insert(events.end(), then.begin(), then.end());
    return events;
}

} // namespace quorvel::test
