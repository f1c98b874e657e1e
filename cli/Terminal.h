// The command-line face: lines on standard output, a progress display on a terminal, and
// Ctrl-C as Cancel.
#pragma once

#include "commands/DemuxJob.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace quorvel::cli {

// Installs the Ctrl-C handler; a press asks the running pass to stop after its block.
void installInterruptHandler();
bool interruptRequested();

// Whether the stream shows on a terminal (where a progress line can be redrawn).
bool isTerminal(std::FILE* out);

// "123.0/4096.0 MiB    3%  81.3 MiB/s  0:00:47": bytes and speed in one unit, then the time
// left, after `seconds` of a pass.
std::string progressText(std::int64_t position, std::int64_t size, double seconds);

// Shows progressText on standard error when it is a
// terminal, redrawn at most a few times a second.
class ProgressDisplay {
public:
    explicit ProgressDisplay(std::FILE* out);
    void start();
    void update(std::int64_t position, std::int64_t size);
    void finish();

private:
    std::FILE* out_;
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

// The face of every command: the chosen boxes are the gates, and the playlist's labels, where
// given, are the boxes' captions.
class TerminalFace final : public DemuxJobFace {
public:
    TerminalFace(WorkingState& state, std::FILE* out);

    // Which boxes write, and the playlist's labels of those it names.
    std::set<BoxId> chosen;
    std::map<BoxId, std::string> labels;
    bool fastCheck = false;
    bool continueOption = true;
    std::string folder;
    std::array<std::string, kStreamKinds.size()> extensions = defaultExtensions();
    bool wav = false; // every stream that has a WAV row written as WAV
    bool pgs = false; // every stream that has a PGS row written as PGS
    std::optional<SystemHeaderBounds> bounds;
    std::int64_t sourceSize = 0; // as the last block read found it

    void log(const std::string& line) override;
    void status(const std::string&) override {}
    bool isChecked(StreamKind kind, int box) const override;
    bool fastCheckEnabled() const override { return fastCheck; }
    void passStarted() override { progress_.start(); }
    void passEnded() override;
    void blockRead(std::int64_t position, std::int64_t size) override;
    void systemHeaderFound(int videoBound, int audioBound) override {
        bounds = SystemHeaderBounds{videoBound, audioBound};
    }
    void sharedSlot(StreamKind kind, int slot, StreamCode held, StreamCode code) override;
    bool continueChecked() const override { return continueOption; }
    std::string outputFolder() const override { return folder; }
    std::string extension(StreamKind kind) const override {
        return extensions[static_cast<std::size_t>(kind)];
    }
    bool createsOutput(BoxId box) const override { return isChecked(box.kind, box.box); }
    std::optional<std::string> caption(BoxId box) const override;
    const OutputFormatInfo& outputFormat(StreamType type) const override {
        const OutputFormatInfo* asWav =
            wav ? quorvel::outputFormat(type, OutputFormat::Wav) : nullptr;
        const OutputFormatInfo* asPgs =
            pgs ? quorvel::outputFormat(type, OutputFormat::Pgs) : nullptr;
        return asWav != nullptr ? *asWav : asPgs != nullptr ? *asPgs : rawFormat(type);
    }

private:
    WorkingState& state_;
    std::FILE* out_;
    ProgressDisplay progress_;
};

} // namespace quorvel::cli
