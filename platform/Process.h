// A program run beside ours: found on the PATH, its arguments passed as they are (never
// through a shell), its standard output read line by line, its exit status, and a stop.
#pragma once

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

    // The next line of its standard output, without the line end ("\n" or "\r\n"); none once
    // the output has ended.
    std::optional<std::string> readLine();
    // Waits for the end: its exit status, or -1 when it was ended by a signal.
    int wait();
    // Ends it now; wait() then reports how it ended.
    void stop();

    struct Handles;

private:
    // Up to `size` bytes of its standard output; 0 at its end.
    std::size_t readChunk(char* buffer, std::size_t size);

    std::unique_ptr<Handles> handles_;
    std::string pending_;
    bool outputEnded_ = false;
    std::optional<int> status_;
};

} // namespace quorvel
