// A child's output read with a bounded wait: "nothing yet" while it is silent, its lines as
// they come (whole, also when a line comes in parts), then the end; and a child stopped.
#include "platform/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Kind = ChildProcess::OutputLine::Kind;
using std::chrono::milliseconds;

const std::string kWriter = std::filesystem::absolute(QUORVEL_SLOW_WRITER_PATH).string();

// A bound on waiting for a child that should have written by then, not a measure.
constexpr int kPatience = 400;

TEST(ChildProcess, TheTimedReadSaysNothingYetWhileTheChildIsSilent) {
    const struct {
        const char* name;
        std::vector<std::string> steps;
        std::vector<std::string> lines;
    } cases[] = {
        {"silent, then two lines", {"+1000", "x\\n", "y\\n"}, {"x", "y"}},
        {"a line in two parts, the last without its end", {"ab", "+1000", "c\\nd"}, {"abc", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChildProcess child(kWriter, c.steps);
        EXPECT_EQ(child.readLine(milliseconds(0)).kind, Kind::NothingYet);
        EXPECT_EQ(child.readLine(milliseconds(200)).kind, Kind::NothingYet);
        std::vector<std::string> lines;
        for (int n = 0; n < kPatience; ++n) {
            const ChildProcess::OutputLine read = child.readLine(milliseconds(50));
            if (read.kind == Kind::Ended) {
                break;
            }
            if (read.kind == Kind::Line) {
                lines.push_back(read.text);
            }
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(child.readLine(milliseconds(0)).kind, Kind::Ended);
        EXPECT_EQ(child.wait(), 0);
    }
}

TEST(ChildProcess, AStoppedChildEndsItsOutputAndDidNotEndByItself) {
    ChildProcess child(kWriter, {"x\\n", "+60000", "y\\n"});
    ChildProcess::OutputLine read{Kind::NothingYet, {}};
    for (int n = 0; n < kPatience && read.kind == Kind::NothingYet; ++n) {
        read = child.readLine(milliseconds(50));
    }
    EXPECT_EQ(read.kind, Kind::Line);
    EXPECT_EQ(read.text, "x");
    child.stop();
    for (int n = 0; n < kPatience && read.kind != Kind::Ended; ++n) {
        read = child.readLine(milliseconds(50));
    }
    EXPECT_EQ(read.kind, Kind::Ended);
    EXPECT_NE(child.wait(), 0);
}

TEST(ChildProcess, AMissingProgramIsAnError) {
    EXPECT_THROW(ChildProcess("quorvel-no-such-program", {}), ProcessError);
}

} // namespace
} // namespace quorvel
