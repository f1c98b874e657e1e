// The command-line face of the commands.
#include "cli/Terminal.h"

#include "commands/SharedBox.h"
#include "engine/Progress.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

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

// Nothing in this file sets it back to false, so after one Ctrl-C every later check in the same
// run sees the request, not just the pass that was running.
std::atomic<bool> interrupted{false};

#ifdef _WIN32
// Windows has no SIGPIPE: a reader that stops reading (`| more` left early) shows only as a
// broken pipe, and the program goes on without its standard output, as it always did.
bool standardOutputGone = false;
#endif

// A zero error gets its own wording because strerror(0) would describe a success. The message
// already starts with the program's name, so main prints it without adding one.
[[noreturn]] void raiseStandardOutputError(int error) {
    throw StandardOutputError(std::string("quorvel-cli: cannot write to standard output: ") +
                              (error != 0 ? std::strerror(error) : "the system took none of it"));
}

// Whether standard output failed with `error`; ends the command unless the reader has gone.
void failedStandardOutput(int error) {
#ifdef _WIN32
    // Returning here instead of throwing lets printOut come back normally to its caller, and the
    // flag makes its later calls drop their text at once.
    if (error == EPIPE) {
        standardOutputGone = true;
        return;
    }
#endif
    raiseStandardOutputError(error);
}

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

void printOut(std::string_view text) {
#ifdef _WIN32
    if (standardOutputGone) {
        return;
    }
#endif
    // Cleared first so that the reason reported belongs to this write and not to some earlier
    // call.
    errno = 0;
    // The flush is tried only when fwrite took every byte. An empty text passes the first test as
    // 0 against 0 and still flushes.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
        failedStandardOutput(errno);
    }
}

// The null test comes first so that fileno is never handed a null stream. When disabled, update
// returns early, shown_ stays false and finish writes nothing.
ProgressDisplay::ProgressDisplay(std::FILE* out)
    : out_(out), enabled_(out != nullptr && QUORVEL_ISATTY(QUORVEL_FILENO(out)) != 0) {}

void ProgressDisplay::start() {
    start_ = std::chrono::steady_clock::now();
    // Counting from the start holds the first line back for 250 ms, so a shorter pass draws only
    // at its last block.
    lastDraw_ = start_;
}

void ProgressDisplay::update(std::int64_t position, std::int64_t size) {
    if (!enabled_) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    // The position test lets the last block through even inside the 250 ms, so the line ends on
    // the final figures.
    if (now - lastDraw_ < std::chrono::milliseconds(250) && position < size) {
        return;
    }
    lastDraw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // The carriage return redraws in place, and the three spaces cover the tail of a slightly
    // longer line before it.
    std::fprintf(out_, "\r%s   ", progressText(position, size, seconds).c_str());
    std::fflush(out_);
    shown_ = true;
}

std::string progressText(std::int64_t position, std::int64_t size, double seconds) {
    const auto mebibytes = [](double bytes) { return bytes / static_cast<double>(kMebibyte); };
    const double rate = seconds > 0 ? mebibytes(static_cast<double>(position)) / seconds : 0.0;
    // Multiplying before the integer division keeps the fraction: 50 of 200 gives 5000 / 200 = 25,
    // and 199 of 200 gives 99, so 100 waits for the end. A size of zero counts as complete and
    // avoids the division.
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
        // Goes back to the first column and erases to the end of the line, so the next text starts
        // on a clean one.
        std::fputs("\r\x1b[K", out_);
        std::fflush(out_);
        shown_ = false;
    }
}

void warn(const std::string& text) {
    std::fprintf(stderr, "quorvel-cli: warning: %s\n", text.c_str());
}

ScanFace::ScanFace(WorkingState& state, bool printsLines)
    : state_(state), printsLines_(printsLines), progress_(stderr) {}

void ScanFace::log(const std::string& line) {
    if (!printsLines_) {
        return;
    }
    // The progress line has no newline of its own, so it must go before other text is printed; the
    // next update draws it again.
    progress_.finish();
    printOut(line + "\n");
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
        // Scan passes the cancel on through the shared state, where TerminalFace answers
        // cancelRequested instead. It is only ever set here, never cleared.
        state_.CancelRequested = true;
    }
}

TerminalFace::TerminalFace() : passProgress_(stderr), terminal_(isTerminal(stderr)) {}

void TerminalFace::log(const std::string& line) {
    endProgress();
    // Returning before printOut keeps log lines out of the JSON on standard output.
    if (logToStandardError) {
        std::fprintf(stderr, "%s\n", line.c_str());
        std::fflush(stderr);
        return;
    }
    printOut(line + "\n");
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

// Clears whichever display is up, the pass's or the film's own line. Each remembers whether it
// drew anything, so repeated calls write nothing more.
void TerminalFace::endProgress() {
    passProgress_.finish();
    if (lineShown_) {
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        lineShown_ = false;
    }
}

} // namespace quorvel::cli
