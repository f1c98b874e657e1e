// A program run beside ours on POSIX systems: posix_spawnp with a pipe for its output.
#ifndef _WIN32

#include "Process.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvel {

struct ChildProcess::Handles {
    pid_t pid = -1;
    int output = -1;
};

bool programOnPath(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return access(program.c_str(), X_OK) == 0;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t colon = std::min(folders.find(':', start), folders.size());
        std::string folder = folders.substr(start, colon - start);
        start = colon + 1;
        const std::string file = (folder.empty() ? std::string(".") : folder) + "/" + program;
        struct stat info {};
        if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            access(file.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : handles_(std::make_unique<Handles>()) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        throw ProcessError("cannot start " + program + ": " + std::strerror(errno));
    }
    fcntl(pipeEnds[0], F_SETFD, FD_CLOEXEC);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    const int failed =
        posix_spawnp(&handles_->pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (failed != 0) {
        close(pipeEnds[0]);
        throw ProcessError("cannot start " + program + ": " + std::strerror(failed));
    }
    handles_->output = pipeEnds[0];
}

ChildProcess::~ChildProcess() {
    if (!status_) {
        stop();
        wait();
    }
    if (handles_->output >= 0) {
        close(handles_->output);
    }
}

std::optional<std::size_t> ChildProcess::readChunk(char* buffer, std::size_t size,
                                                   std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    pollfd watched{handles_->output, POLLIN, 0};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        const int ready =
            poll(&watched, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (ready > 0) {
            break;
        }
        if (ready == 0) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            return 0;
        }
    }
    // Data or the end is there: the read does not block.
    for (;;) {
        const ssize_t count = read(handles_->output, buffer, size);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno != EINTR) {
            return 0;
        }
    }
}

int ChildProcess::wait() {
    if (status_) {
        return *status_;
    }
    int raw = 0;
    while (waitpid(handles_->pid, &raw, 0) < 0) {
        if (errno != EINTR) {
            status_ = -1;
            return *status_;
        }
    }
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return *status_;
}

void ChildProcess::stop() {
    if (!status_) {
        kill(handles_->pid, SIGTERM);
    }
}

} // namespace quorvel

#endif
