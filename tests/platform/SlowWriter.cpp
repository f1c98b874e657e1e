// A program that writes its standard output in steps with pauses between them, as a silent
// child would: each argument "+N" waits N ms, any other is written as it is, with "\n" in it
// written as a line end.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string step = argv[i];
        if (step.starts_with("+")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.substr(1))));
            continue;
        }
        std::string text;
        for (std::size_t at = 0; at < step.size(); ++at) {
            if (step.compare(at, 2, "\\n") == 0) {
                text += '\n';
                ++at;
            } else {
                text += step[at];
            }
        }
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
    return 0;
}
