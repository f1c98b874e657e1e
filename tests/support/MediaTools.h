// The media tools that serve tests as independent peers (ffmpeg, ffprobe, mkvmerge): whether
// they are installed, running them, and program streams made by ffmpeg.
#pragma once

#include "tests/support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace quorvel::test {

struct ToolRun {
    int status;
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// Runs the words as one command (each word quoted) in `folder`, with no standard input.
inline ToolRun runTool(const std::vector<std::string>& words, const std::filesystem::path& folder) {
    static int serial = 0;
    const std::filesystem::path out = folder / ("tool-" + std::to_string(++serial) + ".out");
    const std::filesystem::path err = folder / ("tool-" + std::to_string(serial) + ".err");
    std::string command = "cd " + shellQuoted(folder.string()) + " &&";
    for (const std::string& word : words) {
        // Two appends: " " + a temporary string gives a false -Wrestrict from GCC 12 at -O3.
        command += ' ';
        command += shellQuoted(word);
    }
    command += " >" + shellQuoted(out.string()) + " 2>" + shellQuoted(err.string()) + " </dev/null";
    const int raw = std::system(("sh -c " + shellQuoted(command)).c_str());
    ToolRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readWholeFile(out), readWholeFile(err)};
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

inline bool toolInstalled(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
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
