// A face for the core commands that records what they report (log lines, status texts, the
// outputs they create and what is written to them) and lets a test act between blocks and
// between passes.
#pragma once

#include "commands/DemuxJob.h"

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorvel::test {

class RecordingFace final : public DemuxJobFace {
public:
    explicit RecordingFace(WorkingState& state) : state_(state) {}

    // What the commands read.
    std::set<BoxId> checked;               // gates, and the boxes that get an output
    std::map<BoxId, std::string> captions; // boxes that show a caption
    bool continueOption = true;
    std::string folder;
    std::set<std::string> failingWrites;    // outputs whose first write fails
    std::set<std::string> failingCreations; // outputs that cannot be created
    int pass = 0;                           // counts the passes started
    // Runs after each block is read, before it is scanned.
    std::function<void(int pass, std::int64_t position)> onBlock;
    // Runs when a pass ends, before the job looks at the second file.
    std::function<void(int pass)> onPassEnd;

    // What the commands reported.
    std::vector<std::string> lines;
    std::vector<std::string> statuses;
    std::vector<std::string> created;       // output names, in the order of their creation
    std::map<BoxId, std::string> announced; // the names the job announced, by box
    std::map<std::string, std::vector<std::uint8_t>> written;

    void log(const std::string& line) override { lines.push_back(line); }
    void status(const std::string& text) override { statuses.push_back(text); }
    bool isChecked(StreamKind kind, int box) const override {
        return checked.count({kind, box}) != 0;
    }
    bool fastCheckEnabled() const override { return false; }
    void passStarted() override { ++pass; }
    void passEnded() override {
        if (onPassEnd) {
            onPassEnd(pass);
        }
    }
    void blockRead(std::int64_t position, std::int64_t) override {
        if (onBlock) {
            onBlock(pass, position);
        }
    }
    bool continueChecked() const override { return continueOption; }
    std::string outputFolder() const override { return folder; }
    std::string extension(StreamKind kind) const override {
        return kind == StreamKind::Video ? "v" : kind == StreamKind::Audio ? "a" : "s";
    }
    bool createsOutput(BoxId box) const override { return checked.count(box) != 0; }
    void outputCreated(BoxId box, const std::string& name) override { announced[box] = name; }
    std::optional<std::string> caption(BoxId box) const override {
        const auto found = captions.find(box);
        return found != captions.end() ? std::optional(found->second) : std::nullopt;
    }
    std::unique_ptr<ByteSink> openOutput(const std::string& name) override {
        if (failingCreations.count(name) != 0) {
            throw FileError("Cannot create file \"" + name + "\".");
        }
        created.push_back(name);
        return std::make_unique<Output>(written[name], failingWrites.count(name) != 0);
    }

    void cancel() { state_.CancelRequested = true; }

private:
    class Output final : public ByteSink {
    public:
        Output(std::vector<std::uint8_t>& bytes, bool fails) : bytes_(bytes), fails_(fails) {}
        void write(const std::uint8_t* data, std::size_t n) override {
            if (fails_) {
                throw FileError(kStreamWriteError);
            }
            bytes_.insert(bytes_.end(), data, data + n);
        }
        void flush() override {}

    private:
        std::vector<std::uint8_t>& bytes_;
        bool fails_;
    };

    WorkingState& state_;
};

} // namespace quorvel::test
