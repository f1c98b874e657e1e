// The command-line face of the commands.
#include "cli/Terminal.h"

#include "commands/SharedBox.h"
#include "engine/Progress.h"

#include <array>
#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <io.h>
#define QUORVEL_ISATTY _isatty
#define QUORVEL_FILENO _fileno
#else
#include <unistd.h>
#define QUORVEL_ISATTY isatty
#define QUORVEL_FILENO fileno
#endif

namespace quorvel::cli {

namespace {

std::atomic<bool> interrupted{false};

// The first Ctrl-C asks the pass to stop; a second one ends the program at once.
extern "C" void onInterrupt(int) {
    interrupted.store(true);
    std::signal(SIGINT, SIG_DFL);
}

} // namespace

void installInterruptHandler() {
    std::signal(SIGINT, onInterrupt);
}

bool interruptRequested() {
    return interrupted.load();
}

bool isTerminal(std::FILE* out) {
    return QUORVEL_ISATTY(QUORVEL_FILENO(out)) != 0;
}

ProgressDisplay::ProgressDisplay(std::FILE* out)
    : out_(out), enabled_(out != nullptr && QUORVEL_ISATTY(QUORVEL_FILENO(out)) != 0) {}

void ProgressDisplay::start() {
    start_ = std::chrono::steady_clock::now();
    lastDraw_ = start_;
}

void ProgressDisplay::update(std::int64_t position, std::int64_t size) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - lastDraw_ < std::chrono::milliseconds(250) && position < size) {
        return;
    }
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    std::fprintf(out_, "\r%s   ", progressText(position, size, seconds).c_str());
    std::fflush(out_);
    shown_ = true;
}

std::string progressText(std::int64_t position, std::int64_t size, double seconds) {
    const auto mebibytes = [](double bytes) { return bytes / static_cast<double>(kMebibyte); };
    const double rate = seconds > 0 ? mebibytes(static_cast<double>(position)) / seconds : 0.0;
    const int percent = size > 0 ? static_cast<int>(position * 100 / size) : 100;
    const std::string eta = remainingTimeText(seconds, position, size);
    std::array<char, 128> text{};
    std::snprintf(text.data(), text.size(), "%.1f/%.1f MiB  %3d%%  %.1f MiB/s  %s",
                  mebibytes(static_cast<double>(position)), mebibytes(static_cast<double>(size)),
                  percent, rate, eta.c_str());
    return text.data();
}

void ProgressDisplay::finish() {
    if (shown_) {
        std::fputs("\r\x1b[K", out_);
        std::fflush(out_);
        shown_ = false;
    }
}

void warn(const std::string& text) {
    std::fprintf(stderr, "quorvel-cli: warning: %s\n", text.c_str());
}

ScanFace::ScanFace(WorkingState& state, std::FILE* out)
    : state_(state), out_(out), progress_(stderr) {}

void ScanFace::log(const std::string& line) {
    if (out_ == nullptr) {
        return;
    }
    progress_.finish();
    std::fprintf(out_, "%s\n", line.c_str());
    std::fflush(out_);
}

void ScanFace::sharedSlot(StreamKind kind, int slot, StreamCode held, StreamCode code) {
    progress_.finish();
    warn(sharedBoxWarning(kind, slot, held, code));
}

void ScanFace::formatChanged(StreamKind kind, int slot, const StreamDetails& first,
                             const StreamDetails& later) {
    progress_.finish();
    warn(formatChangeLine(kind, slot, state_.catalogue, first, later));
}

void ScanFace::blockRead(std::int64_t position, std::int64_t size) {
    sourceSize = size;
    progress_.update(position, size);
    if (interruptRequested()) {
        state_.CancelRequested = true;
    }
}

TerminalFace::TerminalFace() : passProgress_(stderr), terminal_(isTerminal(stderr)) {}

void TerminalFace::log(const std::string& line) {
    endProgress();
    std::FILE* out = logToStandardError ? stderr : stdout;
    std::fprintf(out, "%s\n", line.c_str());
    std::fflush(out);
}

void TerminalFace::warning(const std::string& line) {
    endProgress();
    warn(line);
}

void TerminalFace::progress(const FilmProgress& progress) {
    if (terminal_) {
        std::fprintf(stderr, "\r%s   ",
                     progressText(progress.done, progress.total, progress.seconds).c_str());
        std::fflush(stderr);
        lineShown_ = true;
    }
}

void TerminalFace::endProgress() {
    passProgress_.finish();
    if (lineShown_) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        lineShown_ = false;
    }
}

} // namespace quorvel::cli
