// Output names, safe captions, the continuation test, and the stream panel's texts.
#include "commands/DemuxJob.h"
#include "commands/StreamPanel.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Table-driven checks of the text helpers behind the output files and the stream panel.
// outputPrefix joins folder and stem and appends _2 when the job goes on into a second file;
// outputName then adds the caption, made fit for a file name, and the extension. The panel
// functions turn stream codes into type names and captions, and a whole catalogue into a list of
// boxes. The two halves meet in the caption: streamCaption builds texts of the form that
// outputName receives here, such as DD.stream.03.
TEST(OutputNameTest, FolderStemCaptionAndExtension) {
    struct Case {
        const char* workdir;
        PathSyntax syntax;
        bool continues;
        const char* caption;
        const char* extension;
        const char* expected;
    };
    const Case cases[] = {
        {"E:\\out", PathSyntax::windows(), false, "DD.stream.03", "mpa",
         "E:\\out\\FEATURE_1.DD.stream.03.mpa"},
        {"E:\\out\\", PathSyntax::windows(), false, "DD.stream.03", "mpa",
         "E:\\out\\FEATURE_1.DD.stream.03.mpa"},
        {"E:\\out", PathSyntax::windows(), true, "DD.stream.03", "mpa",
         "E:\\out\\FEATURE_1_2.DD.stream.03.mpa"},
        {"/out", PathSyntax::posix(), false, "VC-1.stream.0", "mpv",
         "/out/FEATURE_1.VC-1.stream.0.mpv"},
        {"/out/", PathSyntax::posix(), true, "Subpicture.05", "sup",
         "/out/FEATURE_1_2.Subpicture.05.sup"},
        // Empty folder: relative to the working directory; empty extension keeps its dot.
        {"", PathSyntax::posix(), false, "Subpicture.05", "", "FEATURE_1.Subpicture.05."},
        // Playlist labels can hold anything; nothing of them may leave the folder.
        {"/out", PathSyntax::posix(), false, "DD+.6ch.stream.02.../../x", "mpa",
         "/out/FEATURE_1.DD+.6ch.stream.02..._.._x.mpa"},
        {"E:\\out", PathSyntax::windows(), false, "a\\b:c*d?e\"f<g>h|i\x01j", "mpa",
         "E:\\out\\FEATURE_1.a_b_c_d_e_f_g_h_i_j.mpa"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string prefix = outputPrefix(c.workdir, "FEATURE_1", c.continues, c.syntax);
        EXPECT_EQ(outputName(prefix, c.caption, c.extension), c.expected);
    }
}

// A playlist label can be longer than a file name may be: the caption part is cut so that
// "FEATURE_1_2." + caption + ".mpa" holds 255 bytes, never inside a UTF-8 character.
TEST(OutputNameTest, ALongCaptionIsCutToTheNameLimit) {
    const std::string stem = "FEATURE_1_2.";        // 12 bytes
    const std::size_t room = 255 - stem.size() - 4; // 239 bytes for the caption
    const std::string e = "\xC3\xA9";               // é, two bytes
    const std::string ying = "\xE6\x98\xA0";        // 映, three bytes
    const std::string clef = "\xF0\x9D\x84\x9E";    // 𝄞, four bytes
    struct Case {
        const char* name;
        std::string caption;
        std::string kept;
    };
    // In the two-byte row 238 letters come first, so é would end at byte 240 and is dropped whole.
    // The b after it would still fit as byte 239 but goes too, because the caption ends at the
    // cut. Where 236 letters precede a three-byte character, the sum is exactly 239 and it stays.
    const Case cases[] = {
        {"fits", std::string(room, 'a'), std::string(room, 'a')},
        {"one byte over", std::string(room + 1, 'a'), std::string(room, 'a')},
        {"two-byte character across the limit", std::string(room - 1, 'a') + e + "b",
         std::string(room - 1, 'a')},
        {"three-byte character across the limit", std::string(room - 2, 'a') + ying,
         std::string(room - 2, 'a')},
        {"four-byte character across the limit", std::string(room - 3, 'a') + clef,
         std::string(room - 3, 'a')},
        {"character ends at the limit", std::string(room - 3, 'a') + ying + "zz",
         std::string(room - 3, 'a') + ying},
        {"replaced characters count as they are written", std::string(room + 5, '/'),
         std::string(room, '_')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folders are 5 and 7 bytes long, yet the same caption is kept: the limit counts the
        // file name alone, not the path before it.
        for (const PathSyntax syntax : {PathSyntax::posix(), PathSyntax::windows()}) {
            const std::string folder = syntax.native == '/' ? "/out/" : "E:\\out\\";
            const std::string prefix = outputPrefix(folder, "FEATURE_1", true, syntax);
            EXPECT_EQ(outputName(prefix, c.caption, "mpa", syntax),
                      folder + stem + c.kept + ".mpa");
        }
    }
    // The prefix and the extension are never cut, even when they leave no room.
    const std::string longStem(250, 'S');
    // The stem takes 250 bytes, the dot 1 and .mpa 4. That is already 255, so the caption shrinks
    // to nothing and the two dots stand side by side.
    EXPECT_EQ(outputName("/out/" + longStem, "DD.stream.00", "mpa", PathSyntax::posix()),
              "/out/" + longStem + "..mpa");
}

// The match is on the suffix _1.EVO, case and underscore included, so 1.EVO fails while a bare
// _1.EVO passes. Names shorter than the suffix, even an empty one, must give false. secondFileName
// changes just the part digit and leaves the folder as it was.
TEST(ContinuationTest, OnlyUpperCaseFirstPartGoesOn) {
    EXPECT_TRUE(isContinuationCandidate("FEATURE_1.EVO"));
    EXPECT_TRUE(isContinuationCandidate("_1.EVO"));
    EXPECT_FALSE(isContinuationCandidate("feature_1.evo"));
    EXPECT_FALSE(isContinuationCandidate("FEATURE_1.evo"));
    EXPECT_FALSE(isContinuationCandidate("FEATURE_2.EVO"));
    EXPECT_FALSE(isContinuationCandidate("1.EVO"));
    EXPECT_FALSE(isContinuationCandidate(""));

    EXPECT_EQ(secondFileName("D:\\HVDVD_TS\\FEATURE_1.EVO"), "D:\\HVDVD_TS\\FEATURE_2.EVO");
    EXPECT_EQ(secondFileName("/d/FEATURE_1.EVO"), "/d/FEATURE_2.EVO");
}

TEST(StreamPanelTest, TypeNamesCoverEachRangeAndItsEdges) {
    const std::pair<StreamCode, const char*> video[] = {
        {-1, "No video stream"},
        {0x55, "VC-1.stream"},
        {0x56, "VC-1.stream"},
        {0x57, ""},
        {0xE0, "MPEG-2.stream"},
        {0xE1, "MPEG-2.stream"},
        {0xE2, "AVC.stream"},
        {0xE3, "AVC.stream"},
        {0xE4, ""},
        {0, ""},
    };
    for (const auto& [code, name] : video) {
        EXPECT_EQ(VideoStreamTypeName(code), name) << code;
    }
    // The audio ranges are eight codes wide, except DD+ with sixteen. Only -1 stands for an absent
    // stream; -2 gets an empty name, as unknown codes do.
    const std::pair<StreamCode, const char*> audio[] = {
        {-1, "No audio stream"},
        {0x7F, ""},
        {0x80, "DD.stream"},
        {0x87, "DD.stream"},
        {0x88, "DTSHD.stream"},
        {0x8F, "DTSHD.stream"},
        {0x90, ""},
        {0xA0, "LPCM.stream"},
        {0xA7, "LPCM.stream"},
        {0xA8, ""},
        {0xB0, "MLP.stream"},
        {0xB7, "MLP.stream"},
        {0xB8, ""},
        {0xC0, "DD+.stream"},
        {0xCF, "DD+.stream"},
        {0xD0, ""},
        {-2, ""},
    };
    for (const auto& [code, name] : audio) {
        EXPECT_EQ(AudioStreamTypeName(code), name) << code;
    }
}

// Video numbers are unpadded, audio and subpicture numbers have two digits. The unknown audio code
// 0x10 has an empty type name, which leaves just .07. Subpicture codes 1 and 99 lead to the same
// fixed word.
TEST(StreamPanelTest, CaptionsCarryTheBoxNumberNotTheCode) {
    EXPECT_EQ(streamCaption(StreamKind::Video, 1, 0x56), "VC-1.stream.1");
    EXPECT_EQ(streamCaption(StreamKind::Audio, 3, 0xC3), "DD+.stream.03");
    EXPECT_EQ(streamCaption(StreamKind::Audio, 10, 0x8A), "DTSHD.stream.10");
    EXPECT_EQ(streamCaption(StreamKind::Audio, 7, 0x10), ".07");
    EXPECT_EQ(streamCaption(StreamKind::Subpicture, 5, 1), "Subpicture.05");
    EXPECT_EQ(streamCaption(StreamKind::Subpicture, 15, 99), "Subpicture.15");
    EXPECT_EQ(boxName({StreamKind::Audio, 3}), "a03");
    EXPECT_EQ(boxName({StreamKind::Video, 1}), "v1");
    EXPECT_EQ(boxName({StreamKind::Subpicture, 12}), "s12");
}

TEST(StreamPanelTest, BoxesFollowTheCatalogueInProcessingOrder) {
    Catalogue catalogue;
    catalogue.VideoStreams[1] = 0xE1;
    catalogue.AudioStreams[0] = 0xC0;
    catalogue.AudioStreams[15] = 0xCF;
    catalogue.SubpictureStreams[2] = 1;
    catalogue.SubpictureStreams[20] = 1; // no box stands for slots 16 to 31

    const std::vector<BoxFill> fills = boxesFromCatalogue(catalogue);
    // Two video, sixteen audio and sixteen subpicture boxes make 34, so the last index is 33. The
    // size is asserted because fills[33] would otherwise read past the end.
    ASSERT_EQ(fills.size(), 34u);
    EXPECT_EQ(fills[0].id, (BoxId{StreamKind::Video, 0}));
    EXPECT_EQ(fills[33].id, (BoxId{StreamKind::Subpicture, 15}));
    std::vector<std::string> checked;
    for (const BoxFill& fill : fills) {
        if (fill.checked) {
            checked.push_back(fill.caption);
        } else {
            EXPECT_EQ(fill.caption, "");
        }
    }
    EXPECT_EQ(checked, (std::vector<std::string>{"MPEG-2.stream.1", "DD+.stream.00",
                                                 "DD+.stream.15", "Subpicture.02"}));
}

} // namespace
} // namespace quorvel
