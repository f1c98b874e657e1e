// Places where an output file can be created but no write reaches anything, as on a full
// disk: /dev/full where the system has it; on Windows, named pipes whose reading end goes
// away as soon as a writer has opened them.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/WindowsText.h"

#include <atomic>
#include <stdexcept>
#include <thread>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#endif

namespace quorvel::test {

#ifdef _WIN32

// Pipes named folder()\NAME, one for each name. A writer opens one like a file; once it has,
// the pipe's other end is closed, so the writer's first write fails and every later one too.
class RefusingOutputs {
public:
    explicit RefusingOutputs(const std::vector<std::string>& names) {
        static std::atomic<int> count{0};
        folder_ = "\\\\.\\pipe\\quorvel-test-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(count++);
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (const std::string& name : names) {
            Pipe pipe;
            pipe.handle = CreateNamedPipeW(widen(folder_ + "\\" + name).c_str(),
                                           PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                           PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0, 0, 0, nullptr);
            pipe.connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            pipe.overlapped.hEvent = pipe.connected;
            pipes_.push_back(pipe);
        }
        for (Pipe& pipe : pipes_) {
            if (pipe.handle == INVALID_HANDLE_VALUE) {
                throw std::runtime_error("cannot make the pipe " + folder_);
            }
            if (!ConnectNamedPipe(pipe.handle, &pipe.overlapped) &&
                GetLastError() == ERROR_PIPE_CONNECTED) {
                SetEvent(pipe.connected);
            }
        }
        watcher_ = std::thread([this] { closeEachOnceConnected(); });
    }

    ~RefusingOutputs() {
        SetEvent(stop_);
        watcher_.join();
        for (Pipe& pipe : pipes_) {
            if (pipe.handle != INVALID_HANDLE_VALUE) {
                CancelIo(pipe.handle);
                CloseHandle(pipe.handle);
            }
            CloseHandle(pipe.connected);
        }
        CloseHandle(stop_);
    }

    RefusingOutputs(const RefusingOutputs&) = delete;
    RefusingOutputs& operator=(const RefusingOutputs&) = delete;

    const std::string& folder() const { return folder_; }
    std::string path(const std::string& name) const { return folder_ + "\\" + name; }

private:
    struct Pipe {
        HANDLE handle = INVALID_HANDLE_VALUE;
        HANDLE connected = nullptr;
        OVERLAPPED overlapped{};
    };

    void closeEachOnceConnected() {
        std::size_t open = pipes_.size();
        while (open > 0) {
            std::vector<HANDLE> events{stop_};
            std::vector<Pipe*> waiting;
            for (Pipe& pipe : pipes_) {
                if (pipe.handle != INVALID_HANDLE_VALUE) {
                    events.push_back(pipe.connected);
                    waiting.push_back(&pipe);
                }
            }
            const DWORD which = WaitForMultipleObjects(static_cast<DWORD>(events.size()),
                                                       events.data(), FALSE, INFINITE);
            if (which == WAIT_OBJECT_0 || which >= WAIT_OBJECT_0 + events.size()) {
                return;
            }
            Pipe& pipe = *waiting[which - WAIT_OBJECT_0 - 1];
            CloseHandle(pipe.handle);
            pipe.handle = INVALID_HANDLE_VALUE;
            --open;
        }
    }

    std::string folder_;
    HANDLE stop_ = nullptr;
    std::vector<Pipe> pipes_;
    std::thread watcher_;
};

// An output path whose writes fail; empty when this system offers none.
class RefusingOutput {
public:
    RefusingOutput() : outputs_({"refusing.bin"}) {}
    std::string path() const { return outputs_.path("refusing.bin"); }

private:
    RefusingOutputs outputs_;
};

#else

// Outputs are opened exclusively, and /dev/full is one file for every process: tests that
// ctest runs side by side take turns with it through a lock file, or one of them would find
// it "in use by another process".
class RefusingOutput {
public:
    RefusingOutput() {
        if (!std::filesystem::exists("/dev/full")) {
            return;
        }
        const auto lockPath =
            std::filesystem::temp_directory_path() / "quorvel-tests-dev-full.lock";
        lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock_ >= 0) {
            ::flock(lock_, LOCK_EX);
        }
        path_ = "/dev/full";
    }
    ~RefusingOutput() {
        if (lock_ >= 0) {
            ::close(lock_);
        }
    }
    RefusingOutput(const RefusingOutput&) = delete;
    RefusingOutput& operator=(const RefusingOutput&) = delete;

    std::string path() const { return path_; }

private:
    std::string path_;
    int lock_ = -1;
};

#endif

} // namespace quorvel::test

// Skips a test without a refusing output where one may be missing; with CI set, fails it: a
// skip there would hide a machine that lacks /dev/full.
#define QUORVEL_REQUIRE_REFUSING_OUTPUT(output)                                                    \
    if ((output).path().empty()) {                                                                 \
        if (std::getenv("CI") != nullptr) {                                                        \
            FAIL() << "no /dev/full here";                                                         \
        }                                                                                          \
        GTEST_SKIP() << "no /dev/full here";                                                       \
    }
