// Finding a title's EVO folder and clip files on a disc copied in any letter case.
#include "commands/TitleFiles.h"
#include "platform/FileStreams.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Ends with the host's separator, as the folders given by the tested functions do, so a file name
// can be appended directly.
std::string folderText(const fs::path& folder) {
    return folder.string() + PathSyntax::host().native;
}

// The text of the FileError that f raises, "(none)" when it raises nothing.
template <typename F> std::string fileErrorOf(F f) {
    // Only a FileError is turned into text; another exception passes through and fails the test.
    try {
        f();
    } catch (const FileError& error) {
        return error.what();
    }
    return "(none)";
}

TEST(TitleFilesTest, TheEvoFolderLiesBesideThePlaylistsFolderInAnyLetterCase) {
    const struct {
        const char* playlistFolder;
        const char* evoFolder; // made beside it; "" for none
        bool found;
    } cases[] = {
        {"ADV_OBJ", "HVDVD_TS", true},
        {"adv_obj", "hvdvd_ts", true},
        {"ADV_OBJ", "", false},
        {"PLAYLISTS", "HVDVD_TS", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.playlistFolder) + " " + c.evoFolder);
        test::TempFolder disc;
        fs::create_directory(disc.path() / c.playlistFolder);
        if (*c.evoFolder != '\0') {
            fs::create_directory(disc.path() / c.evoFolder);
        }
        // The playlist file itself is never created: the search needs only its path and the
        // folders on disc.
        const std::string playlist = (disc.path() / c.playlistFolder / "VPLST000.XPL").string();
        const auto evoFolder = evoFolderOfPlaylist(playlist, PathSyntax::host());
        if (c.found) {
            EXPECT_EQ(evoFolder, folderText(disc.path() / c.evoFolder));
        } else {
            // The value is streamed only when the check fails, which is when there is one, so the
            // empty optional is never read.
            EXPECT_FALSE(evoFolder.has_value()) << *evoFolder;
        }
    }
}

TEST(TitleFilesTest, ClipsAreFoundAsWrittenThenInAnyLetterCaseAndAMissingOneIsNamed) {
    test::TempFolder disc;
    for (const char* name : {"L0_x.EVO", "l1_x.evo", "BLACK.EVO"}) {
        test::writeWholeFile(disc.path() / name, "x");
    }
    fs::create_directory(disc.path() / "FEATURE_1.EVO");
    const std::string folder = folderText(disc.path());

    // The paths must carry the names found on disc, not those asked for: "black.EVO" gives
    // "BLACK.EVO". They come in the order of the request.
    EXPECT_EQ(
        clipFiles(folder, {"L0_x.EVO", "L1_x.EVO", "black.EVO"}),
        (std::vector<std::string>{folder + "L0_x.EVO", folder + "l1_x.evo", folder + "BLACK.EVO"}));
    // A folder of a clip's name is no clip file.
    for (const char* missing : {"L2_x.EVO", "FEATURE_1.EVO"}) {
        // The first clip exists, so the message must name the second and keep its spelling from
        // the request.
        EXPECT_EQ(fileErrorOf([&] {
                      clipFiles(folder, {"L0_x.EVO", missing});
                  }),
                  "Cannot find the clip file \"" + folder + missing +
                      "\" of the title, in any letter case.");
    }
}

// Two inputs must stay bare because a separator would change their meaning: "E:" is the current
// folder of that drive but "E:\" its root, and "" is the current folder but "/" the root.
TEST(TitleFilesTest, AFolderTakesOneSeparator) {
    EXPECT_EQ(withSeparator("out", PathSyntax::posix()), "out/");
    EXPECT_EQ(withSeparator("out/", PathSyntax::posix()), "out/");
    EXPECT_EQ(withSeparator("E:\\out", PathSyntax::windows()), "E:\\out\\");
    EXPECT_EQ(withSeparator("E:", PathSyntax::windows()), "E:");
    EXPECT_EQ(withSeparator("", PathSyntax::posix()), "");
}

} // namespace
} // namespace quorvel
