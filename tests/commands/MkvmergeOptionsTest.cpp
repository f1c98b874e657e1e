// The mkvmerge hand-over: which stream types it takes, the playlist's languages by box, and
// the option file's words and JSON.
#include "commands/MkvmergeOptions.h"
#include "outputs/OutputTable.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Each row goes through two steps: catalogueType turns a box kind and a stream code into a type,
// and rawFormat then tells whether mkvmerge reads that type's raw payload. The kind is passed
// along with the code, and kNoStream has a row for each of the three kinds, none of which may give
// a type.
TEST(MkvmergeOptions, CatalogueCodesGiveTheTypesMkvmergeReads) {
    const struct {
        StreamKind kind;
        StreamCode code;
        // Without a value, the code stands for no type of that kind, as with audio 0x90; such a
        // row must have read false, since the check below yields false before it asks rawFormat.
        std::optional<StreamType> type;
        bool read;
    } cases[] = {
        {StreamKind::Video, 0xE0, StreamType::Mpeg2Video, true},
        {StreamKind::Video, 0xE1, StreamType::Mpeg2Video, true},
        {StreamKind::Video, 0xE3, StreamType::H264Video, true},
        {StreamKind::Video, 0x56, StreamType::Vc1Video, true},
        {StreamKind::Audio, 0x80, StreamType::DD, true},
        {StreamKind::Audio, 0x8F, StreamType::DtsHd, true},
        {StreamKind::Audio, 0xC7, StreamType::DDPlus, true},
        {StreamKind::Audio, 0xB2, StreamType::Mlp, true},
        {StreamKind::Audio, 0xA1, StreamType::Lpcm, false},
        {StreamKind::Subpicture, 1, StreamType::Subpicture, false},
        {StreamKind::Video, kNoStream, std::nullopt, false},
        {StreamKind::Audio, kNoStream, std::nullopt, false},
        {StreamKind::Subpicture, kNoStream, std::nullopt, false},
        {StreamKind::Audio, 0x90, std::nullopt, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(catalogueType(c.kind, c.code), c.type) << c.code;
        // The test on c.type keeps an empty optional from being dereferenced. The lookup uses the
        // row's expected type, not the result above, so a wrong catalogueType fails only its own
        // line. LPCM is false here because this is its raw form; the format it has as WAV is not
        // asked for.
        EXPECT_EQ(c.type && rawFormat(*c.type).mkvmergeReads, c.read) << c.code;
    }
}

// A box number is the streamNumber less one, and the track attribute plays no part: audio box 2
// finds streamNumber 3, which stands on track 2.
TEST(MkvmergeOptions, LanguagesComeFromTheFirstLineOfEachStreamNumber) {
    const std::vector<TagLine> lines{
        {1, "<Title id=\"F\">"},
        {2, "<Video track=\"1\" mediaAttr=\"1\"/>"},
        // No element: what a comment holds.
        {2, "<!-- <Audio track=\"1\" streamNumber=\"1\" langcode=\"xx\"/>", TagKind::Other},
        {2, "<Audio track=\"9\"/>", TagKind::Other},
        {2, "<Audio track=\"1\" streamNumber=\"1\" mediaAttr=\"1\" langcode=\"en:00\"/>"},
        {2, "<Audio track=\"2\" streamNumber=\"3\" mediaAttr=\"1\" langcode=\"fr:01\"/>"},
        {2, "<Audio track=\"3\" streamNumber=\"1\" mediaAttr=\"1\" langcode=\"de:00\"/>"},
        // A text subtitle: no stream of the file, no streamNumber.
        {2, "<Subtitle track=\"2\" mediaAttr=\"1\" langcode=\"de:00\"/>"},
        {2, "<Subtitle track=\"1\" streamNumber=\"3\" mediaAttr=\"1\" langcode=\"ja:00\" "
            "description=\"Nihongo\"/>"},
        {2, "<AudioAttributeItem index=\"1\" streamNumber=\"2\" langcode=\"xx\"/>"},
        {1, "</Title>"},
    };
    // Two audio elements carry streamNumber 1, and the earlier one wins over de:00. The comment
    // line before them holds the same number with xx, but its kind is Other, so it is passed over.
    // The code comes back as written, region part included.
    EXPECT_EQ(playlistLangcode(lines, StreamKind::Audio, 0), "en:00");
    EXPECT_EQ(playlistLangcode(lines, StreamKind::Audio, 2), "fr:01");
    // Box 1 would need streamNumber 2, which only the AudioAttributeItem has; an element whose
    // name merely begins with Audio must not match.
    EXPECT_EQ(playlistLangcode(lines, StreamKind::Audio, 1), "");
    EXPECT_EQ(playlistLangcode(lines, StreamKind::Subpicture, 2), "ja:00");
    // The text subtitle has a langcode but no streamNumber, so its language must not land on any
    // box, the first included.
    EXPECT_EQ(playlistLangcode(lines, StreamKind::Subpicture, 0), "");
    EXPECT_EQ(playlistLangcode(lines, StreamKind::Video, 0), "");
    // The same search serves any attribute: the value comes without its quotes, and a matching
    // element that lacks the attribute gives an empty string.
    EXPECT_EQ(playlistTrackAttribute(lines, StreamKind::Subpicture, 2, "description"), "Nihongo");
    EXPECT_EQ(playlistTrackAttribute(lines, StreamKind::Audio, 0, "description"), "");
}

TEST(MkvmergeOptions, TheOptionFileIsAJsonArrayOfTheArguments) {
    MkvmergeJob job;
    job.output = "out/FEATURE_1.mkv";
    // The lone byte E9 is not valid UTF-8, so the title must come out as C3 A9, while the track
    // name below, already UTF-8, must pass unchanged.
    job.title = "Caf\xE9 \"Noir\"";
    job.chapters = "/films/chapters.xml";
    const auto input = [](std::vector<MkvmergePart> parts, std::string name, std::string language,
                          bool forced, std::optional<bool> isDefault) {
        MkvmergeInput made;
        made.parts = std::move(parts);
        made.trackName = std::move(name);
        made.language = std::move(language);
        made.forced = forced;
        made.defaultTrack = isDefault;
        return made;
    };
    // Together the inputs cover each way an option can be dropped: an empty name or language, an
    // unset default flag, forced being false, and a sync that is either unset or 0. A default flag
    // of false is not the same as unset: it is written as 0:0.
    job.inputs = {
        input({{"/films/v.mpv", std::nullopt}}, "VC-1.stream.0", "", false, true),
        input({{"/films/a\\b.mpa", -32}}, "DD.2ch.stream.01.\xC3\xA9t\xC3\xA9", "fre", false,
              false),
        input({{"/films/c.mpa", 0}, {"/films/c.part2.mpa", 195}, {"/films/c.part3.mpa", 0}}, "", "",
              false, std::nullopt),
        input({{"/films/s.sup", std::nullopt}}, "Forced", "fre", true, std::nullopt),
    };
    // The order matters, because mkvmerge applies track options to the file name that follows
    // them. The leading 0 is the track's number within that file. A plus sign joins the next file
    // to the one before, and a later part's own sync goes between the plus and its name, as 0:195
    // does for the second part.
    EXPECT_EQ(mkvmergeArguments(job),
              (std::vector<std::string>{"-o",
                                        "out/FEATURE_1.mkv",
                                        "--title",
                                        "Caf\xC3\xA9 \"Noir\"",
                                        "--chapters",
                                        "/films/chapters.xml",
                                        "--track-name",
                                        "0:VC-1.stream.0",
                                        "--default-track-flag",
                                        "0:1",
                                        "/films/v.mpv",
                                        "--language",
                                        "0:fre",
                                        "--track-name",
                                        "0:DD.2ch.stream.01.\xC3\xA9t\xC3\xA9",
                                        "--default-track-flag",
                                        "0:0",
                                        "--sync",
                                        "0:-32",
                                        "/films/a\\b.mpa",
                                        "/films/c.mpa",
                                        "+",
                                        "--sync",
                                        "0:195",
                                        "/films/c.part2.mpa",
                                        "+",
                                        "/films/c.part3.mpa",
                                        "--language",
                                        "0:fre",
                                        "--track-name",
                                        "0:Forced",
                                        "--forced-display-flag",
                                        "0:1",
                                        "/films/s.sup"}));
    // Only the first input is left, and the emptied title and chapters must take their option
    // words with them, not leave an option with an empty value.
    job.inputs.resize(1);
    job.title.clear();
    job.chapters.clear();
    EXPECT_EQ(mkvmergeOptionFile(job), "[\n"
                                       "  \"-o\",\n"
                                       "  \"out/FEATURE_1.mkv\",\n"
                                       "  \"--track-name\",\n"
                                       "  \"0:VC-1.stream.0\",\n"
                                       "  \"--default-track-flag\",\n"
                                       "  \"0:1\",\n"
                                       "  \"/films/v.mpv\"\n"
                                       "]\n");
    // Quotes, backslashes and control characters stand escaped, and a JSON reader gets the
    // words back as they were.
    job.inputs = {
        input({{"/films/a\"b\\c\x01\x7F\xC3\xA9.mpa", std::nullopt}}, "", "", false, std::nullopt)};
    const std::string text = mkvmergeOptionFile(job);
    // In the raw string the backslashes are literal, so this looks for the escaped form in the
    // file's text: byte 01 has to appear as the six characters of its JSON escape.
    EXPECT_NE(text.find(R"(a\"b\\c\u0001)"), std::string::npos) << text;
    // The parser throws on malformed JSON or invalid UTF-8, so this also covers byte 7F and the
    // accented letter, which the search above does not reach.
    EXPECT_EQ(nlohmann::json::parse(text).get<std::vector<std::string>>(), mkvmergeArguments(job));
}

} // namespace
} // namespace quorvel
