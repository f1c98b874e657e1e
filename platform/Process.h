// A program run beside ours: found on the PATH, its arguments passed as they are (never
// through a shell), its standard output read line by line, its exit status, and a stop.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorvel {

// A program that could not be started; the text names it and the reason.
class ProcessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether `program` is found on the PATH (on Windows also with ".exe").
bool programOnPath(const std::string& program);

// One running program: nothing on its standard input, its standard error shared with ours.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    // Stops the program if it still runs, and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // What a read of its standard output found within the time it may wait.
    struct OutputLine {
        enum class Kind {
            Line,       // `text` is the next line, without its end ("\n" or "\r\n")
            NothingYet, // no whole line came in time; a part of one is kept for the next read
            Ended,      // the output has ended and every line was read
        };
        Kind kind;
        std::string text;
    };
    // Waits at most `wait` for the next line, so that a caller stays free to do its own work
    // while the program is silent; a zero wait only takes what has already come.
    OutputLine readLine(std::chrono::milliseconds wait);
    // Waits for the end: its exit status, or -1 when it was ended by a signal.
    int wait();
    // Ends it now; wait() then reports how it ended.
    void stop();

    struct Handles;

private:
    // Up to `size` bytes of its standard output, waiting at most `wait` for them; 0 at its
    // end, none when nothing came in time.
    std::optional<std::size_t> readChunk(char* buffer, std::size_t size,
                                         std::chrono::milliseconds wait);

    std::unique_ptr<Handles> handles_;
    std::string pending_;
    bool outputEnded_ = false;
    std::optional<int> status_;
};

} // namespace quorvel
