// Test helpers of the playlist tests: an in-memory source and a sink that records every
// call of the title stage in order.
#pragma once

#include "platform/FileStreams.h"
#include "playlist/TitleStage.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace quorvel::test {

// Bytes served from memory, at most maxRead per read; from stallAt on, reads deliver
// nothing although the size says there is more.
class MemorySource final : public ByteSource {
public:
    explicit MemorySource(std::string bytes, std::size_t maxRead = 65536,
                          std::size_t stallAt = std::string::npos)
        : bytes_(std::move(bytes)), maxRead_(maxRead), stallAt_(stallAt) {}

    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        const std::size_t end = std::min(bytes_.size(), stallAt_);
        const std::size_t count = std::min({n, maxRead_, end - std::min(end, position_)});
        std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        return count;
    }
    std::int64_t position() const override { return static_cast<std::int64_t>(position_); }
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }

private:
    std::string bytes_;
    std::size_t maxRead_;
    std::size_t stallAt_;
    std::size_t position_ = 0;
};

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
