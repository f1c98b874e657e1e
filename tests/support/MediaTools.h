// The media tools that serve tests as independent peers (ffmpeg, ffprobe, mkvmerge): whether
// they are installed, running them, and program streams made by ffmpeg.
#pragma once

#include "tests/support/ProcessRun.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel::test {

using ToolRun = ProcessResult;

// Runs the words as one command (the first the program, found on the PATH) in `folder`,
// with no standard input.
inline ToolRun runTool(const std::vector<std::string>& words, const std::filesystem::path& folder) {
    static int serial = 0;
    const std::filesystem::path out = folder / ("tool-" + std::to_string(++serial) + ".out");
    const std::filesystem::path err = folder / ("tool-" + std::to_string(serial) + ".err");
    ToolRun run = runProcess(words.front(), {words.begin() + 1, words.end()}, folder, out, err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

// Runs the words in the folder; a failing run fails the test with its standard error.
inline std::string mustRunTool(const std::vector<std::string>& words,
                               const std::filesystem::path& folder) {
    const ToolRun run = runTool(words, folder);
    EXPECT_EQ(run.status, 0) << words.front() << ": " << run.err;
    return run.out;
}

// An ffmpeg command line, quiet but for errors, overwriting its outputs.
inline std::vector<std::string> ffmpegWords(std::vector<std::string> words) {
    words.insert(words.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
    return words;
}

inline bool toolInstalled(const std::string& name) {
#ifdef _WIN32
    wchar_t found[MAX_PATH];
    return SearchPathW(nullptr, widen(name).c_str(), L".exe", MAX_PATH, found, nullptr) > 0;
#else
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
#endif
}

// In a test body or SetUp: with CI set a missing tool fails the test, naming it (a skip there
// would hide a broken install step); elsewhere the test is skipped.
#define QUORVEL_REQUIRE_TOOL(tool)                                                                 \
    if (!::quorvel::test::toolInstalled(tool)) {                                                   \
        if (std::getenv("CI") != nullptr) {                                                        \
            FAIL() << (tool) << " is not installed";                                               \
        }                                                                                          \
        GTEST_SKIP() << (tool) << " is not installed";                                             \
    }

// A program stream (VOB form: MPEG-2 video 0xE0, AC-3 as private stream 1 sub-stream 0x80)
// of `seconds` of test picture and tone, whose audio starts `audioOffset` seconds after the
// video. Returns the ffmpeg run (status 0 on success).
inline ToolRun makeProgramStream(const std::filesystem::path& file, int seconds,
                                 const std::string& audioOffset = "0") {
    const std::string duration = std::to_string(seconds);
    return runTool({"ffmpeg",     "-hide_banner",
                    "-loglevel",  "error",
                    "-f",         "lavfi",
                    "-i",         "testsrc=size=320x240:rate=25:duration=" + duration,
                    "-itsoffset", audioOffset,
                    "-f",         "lavfi",
                    "-i",         "sine=frequency=440:duration=" + duration,
                    "-c:v",       "mpeg2video",
                    "-c:a",       "ac3",
                    "-f",         "vob",
                    "-y",         file.string()},
                   file.parent_path());
}

} // namespace quorvel::test
