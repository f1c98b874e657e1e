// The line reading of a program's output, the same on every system.
#include "Process.h"

#include <array>

namespace quorvel {

std::optional<std::string> ChildProcess::readLine() {
    std::array<char, 4096> buffer{};
    for (;;) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return line;
        }
        if (outputEnded_) {
            if (pending_.empty()) {
                return std::nullopt;
            }
            std::string line;
            line.swap(pending_);
            return line;
        }
        const std::size_t count = readChunk(buffer.data(), buffer.size());
        if (count == 0) {
            outputEnded_ = true;
        }
        pending_.append(buffer.data(), count);
    }
}

} // namespace quorvel
