// Holds a film's parts folder as a running film does: makes it, prints its path, then waits
// until it is ended. Ended by a signal (or TerminateProcess), it does no clean-up of its own and
// leaves the folder behind, as a film killed in the middle does.
#include "commands/PartsFolder.h"
#include "platform/Utf8Path.h"

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: parts_holder FILM.mkv\n", stderr);
        return 2;
    }
    const quorvel::PartsFolder parts(quorvel::pathFromUtf8(argv[1]), false);
    std::printf("%s\n", parts.path().c_str());
    std::fflush(stdout);
    for (;;) {
        std::this_thread::sleep_for(std::chrono::hours(1));
    }
}
