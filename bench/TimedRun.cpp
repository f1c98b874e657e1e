// quorvel-bench-time: runs a command and writes its wall time, its processor time and its
// peak memory to a file, for make bench.
//
//   quorvel-bench-time FIGURES_FILE COMMAND [ARGUMENT...]
//
// FIGURES_FILE gets one line: wall seconds, user seconds, system seconds (to the
// microsecond) and peak resident memory in KiB. The command's own output and exit status
// are its own. GNU time gives processor time cut down to hundredths, one or two percent of
// a demux on a fast machine and always downwards: set beside the window's own figures,
// which are not cut, that alone moved their ratio by one to three percent.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

double secondsOf(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quorvel-bench-time FIGURES_FILE COMMAND [ARGUMENT...]\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[2], nullptr, nullptr, argv + 2, environ);
    if (failed != 0) {
        std::fprintf(stderr, "quorvel-bench-time: %s: %s\n", argv[2], std::strerror(failed));
        return 127;
    }
    int status = 0;
    rusage used{};
    while (wait4(child, &status, 0, &used) < 0) {
        if (errno != EINTR) {
            std::perror("quorvel-bench-time: wait4");
            return 127;
        }
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::FILE* figures = std::fopen(argv[1], "w");
    if (figures == nullptr) {
        std::perror(argv[1]);
        return 127;
    }
    std::fprintf(figures, "%.6f %.6f %.6f %ld\n", wall, secondsOf(used.ru_utime),
                 secondsOf(used.ru_stime), used.ru_maxrss);
    if (std::fclose(figures) != 0) {
        std::perror(argv[1]);
        return 127;
    }
    if (WIFSIGNALED(status)) {
        return 128 + WTERMSIG(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 127;
}
