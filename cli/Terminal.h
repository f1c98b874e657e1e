// The command-line face: lines on standard output, a progress display on a terminal, and
// Ctrl-C as Cancel.
#pragma once

#include "commands/FilmJob.h"
#include "commands/WorkingState.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel::cli {

// Installs the Ctrl-C handler; a press asks the running pass to stop after its block.
void installInterruptHandler();
bool interruptRequested();

// Whether the stream shows on a terminal (where a progress line can be redrawn).
bool isTerminal(std::FILE* out);

// Standard output took no more: a full disk, or a pipe whose reader has gone while the
// program ignores SIGPIPE. The command ends there, as at a failed write to an output.
class StandardOutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the text to standard output and hands it on at once, so that a failure is seen
// where it happens, with its reason; raises StandardOutputError then. Every text the program
// prints goes through here. With SIGPIPE at its default, a pipe whose reader has gone
// (`| head`) ends the program at the write, as it always has.
void printOut(std::string_view text);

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

// The face of scan: Read EVO's lines on standard output (none for JSON), the progress display,
// and what the pass found of the file.
class ScanFace final : public CommandFace {
public:
    // The lines go to standard output where `printsLines` (not for JSON).
    ScanFace(WorkingState& state, bool printsLines);

    bool fastCheck = false;
    std::optional<SystemHeaderBounds> bounds;
    std::int64_t sourceSize = 0; // as the last block read found it

    void log(const std::string& line) override;
    void status(const std::string&) override {}
    bool isChecked(StreamKind, int) const override { return false; }
    bool fastCheckEnabled() const override { return fastCheck; }
    void passStarted() override { progress_.start(); }
    void passEnded() override { progress_.finish(); }
    void blockRead(std::int64_t position, std::int64_t size) override;
    void systemHeaderFound(int videoBound, int audioBound) override {
        bounds = SystemHeaderBounds{videoBound, audioBound};
    }
    void sharedSlot(StreamKind kind, int slot, StreamCode held, StreamCode code) override;
    void formatChanged(StreamKind kind, int slot, const StreamDetails& first,
                       const StreamDetails& later) override;

private:
    WorkingState& state_;
    bool printsLines_;
    ProgressDisplay progress_;
};

// The face of demux and film: lines on standard output, warnings and the progress display on
// standard error, Ctrl-C as cancel.
class TerminalFace final : public FilmFace {
public:
    TerminalFace();

    void log(const std::string& line) override;
    void warning(const std::string& line) override;
    void passStarted() override { passProgress_.start(); }
    void passEnded() override { passProgress_.finish(); }
    void blockRead(std::int64_t position, std::int64_t size) override {
        passProgress_.update(position, size);
    }
    bool cancelRequested() override { return interruptRequested(); }
    void demuxEnded() override { log("Done."); }
    // The film's progress, redrawn in place as demux's is.
    void progress(const FilmProgress& progress) override;
    // Log lines go to standard error, beside the warnings: standard output holds the JSON.
    bool logToStandardError = false;
    // Clears the progress shown, before the program's last lines.
    void endProgress();
    // The films made so far, for film's report.
    void filmMade(const FilmMade& film) override { films.push_back(film); }
    std::vector<FilmMade> films;

private:
    ProgressDisplay passProgress_;
    bool terminal_;
    bool lineShown_ = false;
};

// "quorvel-cli: warning: TEXT" on standard error.
void warn(const std::string& text);

} // namespace quorvel::cli
