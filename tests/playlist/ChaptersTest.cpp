// Chapter times, the TitleSet's frame rate, names as the window decodes them, and the two
// chapter file forms.
#include "playlist/Chapters.h"

#include "platform/DisplayText.h"
#include "playlist/Languages.h"
#include "playlist/XmlAttribute.h"
#include "tests/playlist/PlaylistTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

TEST(ChapterTimes, TimeBaseGivesTheFrameRateAndSixtyWhenAbsent) {
    EXPECT_EQ(timeBaseFramesPerSecond(""), 60);
    EXPECT_EQ(timeBaseFramesPerSecond("60fps"), 60);
    EXPECT_EQ(timeBaseFramesPerSecond("50fps"), 50);
    EXPECT_EQ(timeBaseFramesPerSecond("24FPS"), 24);
    // Only an empty text stands for 60. Anything else that is not a positive number directly
    // followed by fps is an error, even a plain "60", so a bad rate cannot silently shift the
    // chapter times.
    for (const char* bad : {"fps", "0fps", "60", "sixty fps", "60 fps", "-50fps"}) {
        EXPECT_THROW(timeBaseFramesPerSecond(bad), PlaylistError) << bad;
    }
}

// The first TitleSet has both attributes and the second has none, so a search that simply took the
// nearest earlier attribute would give title B the 50fps of title A.
const std::vector<std::string> kPlaylistLines{
    "<Playlist displayName=\"Disc\">",
    "  <TitleSet timeBase=\"50fps\" defaultLanguage=\"de\">",
    "    <Title id=\"A\" displayName=\"A\">",
    "      <PrimaryAudioVideoClip src=\"file:///dvddisc/HVDVD_TS/TRAILER_1.MAP\">",
    "    </Title>",
    "  </TitleSet>",
    "  <TitleSet>",
    "    <Title id=\"B\" displayName=\"B\">",
    "      <PrimaryAudioVideoClip src=\"file:///dvddisc/HVDVD_TS/FEATURE_1.MAP\">",
    "    </Title>",
    "  </TitleSet>",
    "</Playlist>",
};

TEST(ChapterTimes, TheTitleSetIsTheOneAroundTheTitleThatPlaysTheFile) {
    EXPECT_EQ(titleSetAttribute(test::tagLines(kPlaylistLines), "TRAILER_1", "timeBase"), "50fps");
    EXPECT_EQ(titleSetAttribute(test::tagLines(kPlaylistLines), "TRAILER_1", "defaultLanguage"),
              "de");
    // The result is empty because the second TitleSet has no timeBase. An unknown stem and an
    // empty one give the same, so an empty stem must not match every clip.
    EXPECT_EQ(titleSetAttribute(test::tagLines(kPlaylistLines), "FEATURE_1", "timeBase"), "");
    EXPECT_EQ(titleSetAttribute(test::tagLines(kPlaylistLines), "MISSING_1", "timeBase"), "");
    EXPECT_EQ(titleSetAttribute(test::tagLines(kPlaylistLines), "", "timeBase"), "");
}

// Wraps the given lines in one title with one chapter list. An empty argument gives a title that
// has a list but no chapters.
std::vector<TagLine> titleWith(const std::vector<std::string>& chapterLines) {
    std::vector<std::string> lines{"<Title id=\"F\" displayName=\"F\">", "  <ChapterList>"};
    lines.insert(lines.end(), chapterLines.begin(), chapterLines.end());
    lines.insert(lines.end(), {"  </ChapterList>", "</Title>"});
    return test::tagLines(lines);
}

// The input varies what must not matter: a tag in lower case, a second ChapterList tag between the
// chapters, and the attributes in the other order.
TEST(ChapterList, ChaptersComeInOrderWithTheirTimes) {
    const auto chapters = titleChapters(
        titleWith({"<Chapter titleTimeBegin=\"00:00:00:00\" displayName=\"One\"/>",
                   "<chapter titleTimeBegin=\"00:12:41:08\" displayName=\"Two\"/>", "<ChapterList>",
                   "<Chapter displayName=\"Three\" titleTimeBegin=\"01:00:00:30\"/>"}),
        "");
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].name, "One");
    EXPECT_EQ(chapters[1].name, "Two");
    EXPECT_EQ(chapters[1].begin, "00:12:41:08");
    // No timeBase: 60fps, 45,668 and 216,030 counts of 1001/60000 s.
    EXPECT_EQ(chapters[1].startNanoseconds, 761'894'466'667);
    // One hour and 30 frames are 3,600 * 60 + 30 = 216,030 counts, and 216,030 * 1001 / 60000 is
    // exactly 3,604.1005 s. The time of chapter 2 is not exact: 761.8944666... s is rounded up to
    // ...667 ns.
    EXPECT_EQ(chapters[2].startNanoseconds, 3'604'100'500'000);
}

TEST(ChapterList, ABadTimeNamesTheChapter) {
    // Frame 55 exists at 60 frames per second but not at 50, so the same lines pass with one base
    // and fail with the other.
    const auto lines =
        titleWith({"<Chapter titleTimeBegin=\"00:00:00:00\" displayName=\"One\"/>",
                   "<Chapter titleTimeBegin=\"00:10:00:55\" displayName=\"The \xE9nd\"/>"});
    EXPECT_NO_THROW(titleChapters(lines, "60fps"));
    try {
        titleChapters(lines, "50fps");
        FAIL() << "no error";
    } catch (const PlaylistError& error) {
        // Chapters are counted from 1, and the name appears decoded: the single byte E9 has become
        // the UTF-8 pair C3 A9.
        EXPECT_STREQ(error.what(), "Chapter 2 'The \xC3\xA9nd': titleTimeBegin '00:10:00:55' is "
                                   "not a time HH:MM:SS:FF at 50 frames per second");
    }
    EXPECT_THROW(titleChapters(titleWith({"<Chapter displayName=\"No time\"/>"}), ""),
                 PlaylistError);
    // So many hours once overflowed into a negative time.
    try {
        // 42,701 hours are 9,223,416,000 frames. Multiplied by 10^9 for nanoseconds, that passes
        // the signed 64-bit limit of about 9.22337 * 10^18, which 42,700 hours would still stay
        // below. The error must be the ordinary one for a bad time.
        titleChapters(
            titleWith({"<Chapter titleTimeBegin=\"42701:00:00:00\" displayName=\"Far\"/>"}),
            "60fps");
        FAIL() << "no error";
    } catch (const PlaylistError& error) {
        EXPECT_STREQ(error.what(), "Chapter 1 'Far': titleTimeBegin '42701:00:00:00' is not a "
                                   "time HH:MM:SS:FF at 60 frames per second");
    }
    // A title without chapters needs no time base at all.
    EXPECT_TRUE(titleChapters(titleWith({}), "bad").empty());
    // The same bad base is an error once there is a chapter whose time needs it.
    EXPECT_THROW(titleChapters(lines, "bad"), PlaylistError);
}

TEST(ChapterNames, DecodedAsTheWindowDecodesThem) {
    // A name is taken as UTF-8 only if all of it is valid; otherwise every byte is read as
    // Latin-1. Bytes 80 to BF then become C2 and the same byte, and C0 to FF become C3 and the
    // byte less 40 hex, so E9 gives C3 A9. Byte 80 gives U+0080 and not the euro sign of the
    // Windows code page.
    const struct {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"plain", "plain"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9"},                           // valid UTF-8 stays
        {"Caf\xE9", "Caf\xC3\xA9"},                               // Latin-1 é
        {"\xC3\xA9 and \xE9", "\xC3\x83\xC2\xA9 and \xC3\xA9"},   // one bad byte: all Latin-1
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                         // overlong "/"
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},             // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xC2\x80\xC2\x80"}, // past U+10FFFF
        {"\xF0\x9F\x8E\xAC", "\xF0\x9F\x8E\xAC"},                 // U+1F3AC
        {"\xE2\x82", "\xC3\xA2\xC2\x82"},                         // cut short
    };
    for (const auto& c : cases) {
        EXPECT_EQ(displayUtf8(c.bytes), c.utf8) << c.bytes;
    }
}

// The first name holds an entity, the second raw angle brackets, quotes and a Latin-1 byte, so the
// two writers below show what each of them escapes and decodes.
std::vector<Chapter> sampleChapters() {
    return titleChapters(
        titleWith({"<Chapter titleTimeBegin=\"00:00:00:00\" displayName=\"Tom &amp; Jerry\"/>",
                   "<Chapter titleTimeBegin=\"00:12:41:08\" displayName=\"<Caf\xE9> 'x'\"/>"}),
        "60fps");
}

TEST(ChapterFiles, MatroskaXmlHasOneEditionWithAnAtomPerChapter) {
    // The entity was resolved on reading, so the ampersand is escaped once and not twice. Times
    // keep all nine decimals: 761,894,466,667 ns is 00:12:41.894466667.
    EXPECT_EQ(matroskaChapters(sampleChapters(), "eng"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE Chapters SYSTEM \"matroskachapters.dtd\">\n"
              "<Chapters>\n"
              "  <EditionEntry>\n"
              "    <ChapterAtom>\n"
              "      <ChapterTimeStart>00:00:00.000000000</ChapterTimeStart>\n"
              "      <ChapterDisplay>\n"
              "        <ChapterString>Tom &amp; Jerry</ChapterString>\n"
              "        <ChapterLanguage>eng</ChapterLanguage>\n"
              "      </ChapterDisplay>\n"
              "    </ChapterAtom>\n"
              "    <ChapterAtom>\n"
              "      <ChapterTimeStart>00:12:41.894466667</ChapterTimeStart>\n"
              "      <ChapterDisplay>\n"
              "        <ChapterString>&lt;Caf\xC3\xA9&gt; &apos;x&apos;</ChapterString>\n"
              "        <ChapterLanguage>eng</ChapterLanguage>\n"
              "      </ChapterDisplay>\n"
              "    </ChapterAtom>\n"
              "  </EditionEntry>\n"
              "</Chapters>\n");
}

TEST(ChapterFiles, OgmTextGivesMillisecondsAndNames) {
    // This form is plain text, so the same names appear without any escaping.
    EXPECT_EQ(ogmChapters(sampleChapters()), "CHAPTER01=00:00:00.000\n"
                                             "CHAPTER01NAME=Tom & Jerry\n"
                                             "CHAPTER02=00:12:41.894\n"
                                             "CHAPTER02NAME=<Caf\xC3\xA9> 'x'\n");
    // 3,600,999,600,000 ns is one hour and 0.9996 s. Rounded to milliseconds this must carry into
    // the seconds and give 01:00:01.000; cutting off would give 01:00:00.999.
    std::vector<Chapter> many(100, Chapter{"c", "", 3'600'999'600'000});
    const std::string text = ogmChapters(many);
    EXPECT_NE(text.find("CHAPTER09=01:00:01.000\n"), std::string::npos);
    // Chapter numbers have at least two digits and grow to three from 100 on.
    EXPECT_NE(text.find("CHAPTER100NAME=c\n"), std::string::npos);
    EXPECT_EQ(chapterFormatNamed("xml"), ChapterFormat::MatroskaXml);
    EXPECT_EQ(chapterFormatNamed("ogm"), ChapterFormat::Ogm);
    EXPECT_FALSE(chapterFormatNamed("txt").has_value());
}

TEST(Languages, PlaylistCodesMapToIso639Dash2) {
    // The part from the colon on is ignored, and so is letter case. Only two-letter codes are
    // looked up, so even "eng" gives "und", as do unknown and empty codes. French, German and
    // Chinese use the bibliographic codes fre, ger and chi.
    const struct {
        const char* langcode;
        const char* iso;
    } cases[] = {{"en:00", "eng"}, {"en:01", "eng"}, {"fr:00", "fre"}, {"de", "ger"},
                 {"JA:00", "jpn"}, {"zh:00", "chi"}, {"", "und"},      {"xx:00", "und"},
                 {"eng", "und"},   {":00", "und"},   {"zu", "zul"},    {"aa", "aar"}};
    for (const auto& c : cases) {
        EXPECT_EQ(iso639Language(c.langcode), c.iso) << c.langcode;
    }
}

} // namespace
} // namespace quorvel
