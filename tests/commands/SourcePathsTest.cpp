// Deriving the working paths from a chosen EVO file or playlist, in both path forms.
#include "commands/SourcePaths.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// One chosen file with the path form to read it in. The form is given for each case, so both forms
// are tested on any host.
struct EvoCase {
    const char* evo;
    PathSyntax syntax;
    const char* EvoDir;
    const char* EvoFileName;
    const char* EvoStem;
    const char* playlistText; // what eXPLfile shows
    const char* XplDir;       // after the call ("-" when it keeps the earlier "old\")
};

TEST(EvoAdjTest, DerivesFromTheDiscLayout) {
    const EvoCase cases[] = {
        {"D:\\HVDVD_TS\\FEATURE_1.EVO", PathSyntax::windows(), "D:\\HVDVD_TS\\", "FEATURE_1.EVO",
         "FEATURE_1", "D:\\ADV_OBJ\\VPLST000.XPL", "D:\\ADV_OBJ\\"},
        {"/disc/HVDVD_TS/FEATURE_1.EVO", PathSyntax::posix(), "/disc/HVDVD_TS/", "FEATURE_1.EVO",
         "FEATURE_1", "/disc/ADV_OBJ/VPLST000.XPL", "/disc/ADV_OBJ/"},
        // The folder test keeps its letter case.
        {"D:\\hvdvd_ts\\FEATURE_1.EVO", PathSyntax::windows(), "D:\\hvdvd_ts\\", "FEATURE_1.EVO",
         "FEATURE_1", "VPLST000.XPL", "-"},
        {"/disc/hvdvd_ts/FEATURE_1.EVO", PathSyntax::posix(), "/disc/hvdvd_ts/", "FEATURE_1.EVO",
         "FEATURE_1", "VPLST000.XPL", "-"},
        {"C:\\Video\\clip.evo", PathSyntax::windows(), "C:\\Video\\", "clip.evo", "clip",
         "VPLST000.XPL", "-"},
        // A relative HVDVD_TS folder gives a bare ADV_OBJ folder.
        {"HVDVD_TS\\A.EVO", PathSyntax::windows(), "HVDVD_TS\\", "A.EVO", "A",
         "ADV_OBJ\\VPLST000.XPL", "ADV_OBJ\\"},
        {"HVDVD_TS/A.EVO", PathSyntax::posix(), "HVDVD_TS/", "A.EVO", "A", "ADV_OBJ/VPLST000.XPL",
         "ADV_OBJ/"},
        // Four characters or fewer leave no stem; a drive letter ends the folder part.
        {"A.EV", PathSyntax::posix(), "", "A.EV", "", "VPLST000.XPL", "-"},
        {"D:A.EVO", PathSyntax::windows(), "D:", "A.EVO", "A", "VPLST000.XPL", "-"},
        // On POSIX a backslash is an ordinary character of a name.
        {"/x/HVDVD_TS\\A.EVO", PathSyntax::posix(), "/x/", "HVDVD_TS\\A.EVO", "HVDVD_TS\\A",
         "VPLST000.XPL", "-"},
    };
    // Each case starts from fresh paths, so nothing derived by one case can satisfy the next.
    for (const EvoCase& c : cases) {
        SCOPED_TRACE(c.evo);
        SourcePaths paths;
        // An earlier playlist is planted so that "left alone" can be told from "cleared": without
        // it, both would end as empty text.
        paths.XplDir = "old\\";
        paths.XplFileName = "OLD.XPL";
        const EvoAdjustment result = EVOadj(c.evo, paths, c.syntax);
        EXPECT_TRUE(result.checkEnabled);
        EXPECT_EQ(paths.EvoDir, c.EvoDir);
        EXPECT_EQ(paths.EvoFileName, c.EvoFileName);
        EXPECT_EQ(paths.EvoStem, c.EvoStem);
        EXPECT_EQ(result.playlistText, c.playlistText);
        // Wrapped in a string because comparing two char pointers would compare addresses, not
        // text.
        if (std::string(c.XplDir) == "-") {
            // Without a derived playlist, the text to show is still VPLST000.XPL while paths goes
            // on holding OLD.XPL, so the shown name and the stored one differ on purpose here.
            EXPECT_FALSE(result.playlistDerived);
            EXPECT_EQ(paths.XplDir, "old\\");
            EXPECT_EQ(paths.XplFileName, "OLD.XPL");
        } else {
            EXPECT_TRUE(result.playlistDerived);
            EXPECT_EQ(paths.XplDir, c.XplDir);
            EXPECT_EQ(paths.XplFileName, "VPLST000.XPL");
        }
        // Holds in both branches, as paths has a playlist name either way: the derived
        // VPLST000.XPL or the earlier OLD.XPL.
        EXPECT_TRUE(result.readXplEnabled);
    }
}

// The two flags have different sources: checkEnabled follows the EVO name given, readXplEnabled
// the playlist name that paths holds after the call.
TEST(EvoAdjTest, EmptyNameDisablesReadEvoAndReadXplFollowsTheEarlierPlaylist) {
    SourcePaths paths;
    EvoAdjustment result = EVOadj("", paths, PathSyntax::windows());
    EXPECT_FALSE(result.checkEnabled);
    EXPECT_FALSE(result.readXplEnabled);
    // The suggested name is shown even though paths holds no playlist, so this text says nothing
    // about readXplEnabled.
    EXPECT_EQ(result.playlistText, "VPLST000.XPL");

    // Only the stored name changes between the two calls, and that alone turns readXplEnabled on.
    paths.XplFileName = "VPLST000.XPL";
    result = EVOadj("", paths, PathSyntax::windows());
    EXPECT_TRUE(result.readXplEnabled);
}

// The mirror of EVOadj: an ADV_OBJ folder gives the HVDVD_TS folder beside it, again only in exact
// letter case. No EVO file name can be told from a playlist, so the name and stem stay.
TEST(XplAdjTest, DerivesTheEvoFolderAndNothingElse) {
    struct Case {
        const char* xpl;
        PathSyntax syntax;
        const char* XplDir;
        const char* XplFileName;
        const char* EvoDir; // "-" keeps the earlier value
        bool readXpl;
    };
    // The folder and the name are judged apart: a path ending in "ADV_OBJ\" still gives the EVO
    // folder, but its empty file name leaves the playlist unreadable.
    const Case cases[] = {
        {"E:\\DISC\\ADV_OBJ\\VPLST000.XPL", PathSyntax::windows(), "E:\\DISC\\ADV_OBJ\\",
         "VPLST000.XPL", "E:\\DISC\\HVDVD_TS\\", true},
        {"/media/DISC/ADV_OBJ/VPLST000.XPL", PathSyntax::posix(), "/media/DISC/ADV_OBJ/",
         "VPLST000.XPL", "/media/DISC/HVDVD_TS/", true},
        {"E:\\DISC\\adv_obj\\VPLST000.XPL", PathSyntax::windows(), "E:\\DISC\\adv_obj\\",
         "VPLST000.XPL", "-", true},
        {"E:\\DISC\\ADV_OBJ\\", PathSyntax::windows(), "E:\\DISC\\ADV_OBJ\\", "",
         "E:\\DISC\\HVDVD_TS\\", false},
        {"", PathSyntax::posix(), "", "", "-", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xpl);
        SourcePaths paths;
        // Planted values that no case could derive, so a field that was wrongly touched shows up.
        paths.EvoDir = "keep";
        paths.EvoFileName = "F_1.EVO";
        paths.EvoStem = "F_1";
        const XplAdjustment result = XPLadj(c.xpl, paths, c.syntax);
        EXPECT_EQ(paths.XplDir, c.XplDir);
        EXPECT_EQ(paths.XplFileName, c.XplFileName);
        EXPECT_EQ(result.readXplEnabled, c.readXpl);
        // Both sides of the choice are plain char pointers, and the comparison with the string
        // EvoDir is by content.
        EXPECT_EQ(paths.EvoDir, std::string(c.EvoDir) == "-" ? "keep" : c.EvoDir);
        EXPECT_EQ(paths.EvoFileName, "F_1.EVO");
        EXPECT_EQ(paths.EvoStem, "F_1");
    }
}

// A dot in a folder name must not count: "C:\a.b\clip" has no extension. With several dots in the
// name the last one counts, so "c.d.XPL" gives ".XPL".
TEST(PathPartsTest, ExtensionIsTakenFromTheFileNameOnly) {
    EXPECT_EQ(extensionPart("C:\\a.b\\clip.evo", PathSyntax::windows()), ".evo");
    EXPECT_EQ(extensionPart("C:\\a.b\\clip", PathSyntax::windows()), "");
    EXPECT_EQ(extensionPart("/a.b/c.d.XPL", PathSyntax::posix()), ".XPL");
    // Only the letters a to z change. The byte 0xE9 stays as it is, whatever letter it may be in
    // some code page.
    EXPECT_EQ(upperAscii(".evo\xe9"), ".EVO\xe9");
}

// The path form decides where the name begins. In "a.evo\x" POSIX sees one name with the extension
// ".evo\x", while Windows sees a file x in a folder a.evo; neither is a target.
TEST(DropTargetTest, TheExtensionInAnyLetterCaseDecides) {
    const std::pair<const char*, DropTarget> posix[] = {
        {"/disc/HVDVD_TS/FEATURE_1.EVO", DropTarget::EvoFile},
        {"/disc/clip.evo", DropTarget::EvoFile},
        {"/disc/ADV_OBJ/VPLST000.XPL", DropTarget::Playlist},
        {"/disc/a.Xpl", DropTarget::Playlist},
        {"/disc/a.EVO.txt", DropTarget::None},
        {"/disc/EVO", DropTarget::None},
        {"/disc.evo/file", DropTarget::None},
        {"/disc/a.EV", DropTarget::None},
        {"/disc/a.evo\\x", DropTarget::None},
    };
    for (const auto& [path, target] : posix) {
        EXPECT_EQ(dropTarget(path, PathSyntax::posix()), target) << path;
    }
    EXPECT_EQ(dropTarget("D:\\x.y\\a.evo", PathSyntax::windows()), DropTarget::EvoFile);
    EXPECT_EQ(dropTarget("D:\\a.evo\\x", PathSyntax::windows()), DropTarget::None);
}

} // namespace
} // namespace quorvel
