// The line reading of a program's output, the same on every system.
#include "Process.h"

#include <algorithm>
#include <array>

namespace quorvel {

ChildProcess::OutputLine ChildProcess::readLine(std::chrono::milliseconds wait) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    std::array<char, 4096> buffer{};
    for (bool looked = false;; looked = true) {
        const std::size_t end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return {OutputLine::Kind::Line, std::move(line)};
        }
        if (outputEnded_) {
            if (pending_.empty()) {
                return {OutputLine::Kind::Ended, {}};
            }
            std::string line;
            line.swap(pending_);
            return {OutputLine::Kind::Line, std::move(line)};
        }
        // The wait is for the whole call, also while parts of a line keep coming.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (looked && left <= std::chrono::milliseconds(0)) {
            return {OutputLine::Kind::NothingYet, {}};
        }
        const std::optional<std::size_t> count =
            readChunk(buffer.data(), buffer.size(), std::max(left, std::chrono::milliseconds(0)));
        if (!count) {
            return {OutputLine::Kind::NothingYet, {}};
        }
        if (*count == 0) {
            outputEnded_ = true;
        }
        pending_.append(buffer.data(), *count);
    }
}

} // namespace quorvel
