// The film's parts folders: what a killed film leaves is removed by the next film of its name,
// and nothing else is: not a running film's folder, not a kept one, not a folder or file that
// only looks like one.
#include "commands/PartsFolder.h"
#include "platform/Process.h"
#include "platform/Utf8Path.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;
using test::writeWholeFile;

const std::string kHolder = fs::absolute(QUORVEL_PARTS_HOLDER_PATH).string();
const std::string kLockFile(PartsFolder::kLockFileName);

// The names in a folder, sorted.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(utf8FromPath(entry.path().filename()));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The parts folder a holder made, as it prints it.
std::string heldFolder(ChildProcess& holder) {
    for (int tries = 0; tries < 120; ++tries) {
        const ChildProcess::OutputLine read = holder.readLine(std::chrono::milliseconds(500));
        if (read.kind == ChildProcess::OutputLine::Kind::Line) {
            return read.text;
        }
        if (read.kind == ChildProcess::OutputLine::Kind::Ended) {
            break;
        }
    }
    ADD_FAILURE() << "the holder printed no folder";
    return {};
}

// A film ended in the middle leaves its pieces and its lock file, which no process holds any
// more: the next film of that name removes them, but leaves the folder of a film still running.
TEST(PartsFolder, TheNextFilmRemovesWhatAKilledFilmLeftAndNoRunningFilmsFolder) {
    const TempFolder folder;
    const fs::path film = folder.path() / "Title_1.mkv";
    ChildProcess killed(kHolder, {film.string()});
    const std::string left = heldFolder(killed);
    ChildProcess running(kHolder, {film.string()});
    const std::string held = heldFolder(running);
    EXPECT_EQ(left, (folder.path() / "Title_1.parts-1").string());
    EXPECT_EQ(held, (folder.path() / "Title_1.parts-2").string());
    writeWholeFile(fs::path(left) / "Title_1.DD.stream.00.mpa", "a piece");
    killed.stop();
    killed.wait();
    ASSERT_EQ(namesIn(left), (std::vector<std::string>{"Title_1.DD.stream.00.mpa", kLockFile}));

    {
        const PartsFolder next(film, false);
        // The lowest serial is free again: the killed film's folder is gone with its pieces.
        EXPECT_EQ(next.path(), left);
        EXPECT_EQ(namesIn(left), std::vector<std::string>{kLockFile});
        EXPECT_EQ(namesIn(held), std::vector<std::string>{kLockFile});
    }
    EXPECT_EQ(namesIn(folder.path()), std::vector<std::string>{"Title_1.parts-2"});
    running.stop();
    running.wait();
}

// Only a folder named exactly as ours, beside the film, holding our lock file that no process
// holds, is removed.
TEST(PartsFolder, ASweepRemovesOnlyFoldersNamedAsOursWithAFreeLockFile) {
    const TempFolder folder;
    const fs::path film = folder.path() / "Title_1.mkv";
    const struct {
        const char* name;
        bool lockFile; // holding a lock file as a killed film leaves it
        bool removed;
    } folders[] = {
        {"Title_1.parts-1", true, true},      {"Title_1.parts-17", true, true},
        {"Title_1.parts-2", false, false}, // no lock file: a folder of the user's
        {"Title_1.parts-03", true, false},    {"Title_1.parts-", true, false},
        {"Title_1.parts-4x", true, false},    {"Title_1.parts-1.old", true, false},
        {"Title_2.parts-1", true, false},     {"XTitle_1.parts-1", true, false},
        {"Title_1.mkv.parts-1", true, false},
    };
    for (const auto& f : folders) {
        fs::create_directory(folder.path() / f.name);
        writeWholeFile(folder.path() / f.name / "piece", "x");
        if (f.lockFile) {
            writeWholeFile(folder.path() / f.name / kLockFile, "");
        }
    }
    // A file named as ours, and a folder whose lock file is a folder.
    writeWholeFile(folder.path() / "Title_1.parts-5", "");
    fs::create_directories(folder.path() / "Title_1.parts-6" / kLockFile);
    std::vector<std::string> kept{"Title_1.parts-5", "Title_1.parts-6"};
#ifndef _WIN32
    // A link named as ours is not followed, whatever it leads to.
    fs::create_directory(folder.path() / "elsewhere");
    writeWholeFile(folder.path() / "elsewhere" / kLockFile, "");
    fs::create_directory_symlink(folder.path() / "elsewhere", folder.path() / "Title_1.parts-8");
    kept.insert(kept.end(), {"Title_1.parts-8", "elsewhere"});
#endif
    for (const auto& f : folders) {
        if (!f.removed) {
            kept.push_back(f.name);
        }
    }
    std::sort(kept.begin(), kept.end());

    sweepPartsFolders(film);
    EXPECT_EQ(namesIn(folder.path()), kept);
#ifndef _WIN32
    EXPECT_EQ(namesIn(folder.path() / "elsewhere"), std::vector<std::string>{kLockFile});
#endif
}

// A film's own folder is held while it runs and removed when it ends; a kept one stays
// without its lock file, the user's, and no later film removes it.
TEST(PartsFolder, AFilmsFolderIsHeldWhileItRunsAndAKeptOneIsTheUsers) {
    const TempFolder folder;
    const fs::path film = folder.path() / "Feature.mkv";
    std::string removed;
    std::string kept;
    {
        const PartsFolder own(film, false);
        removed = own.path();
        const PartsFolder keeping(film, true);
        kept = keeping.path();
        writeWholeFile(fs::path(kept) / "Feature.DD.stream.00.mpa", "a piece");
        sweepPartsFolders(film);
        EXPECT_EQ(namesIn(removed), std::vector<std::string>{kLockFile});
        EXPECT_EQ(namesIn(kept), (std::vector<std::string>{"Feature.DD.stream.00.mpa", kLockFile}));
    }
    EXPECT_FALSE(fs::exists(removed));
    EXPECT_EQ(namesIn(kept), std::vector<std::string>{"Feature.DD.stream.00.mpa"});
    sweepPartsFolders(film);
    EXPECT_EQ(namesIn(kept), std::vector<std::string>{"Feature.DD.stream.00.mpa"});
}

} // namespace
} // namespace quorvel
