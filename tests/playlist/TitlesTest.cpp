// The titles of a playlist as values, and title times at the disc's clock.
#include "playlist/Titles.h"

#include "playlist/TitleStage.h"
#include "playlist/XmlAttribute.h"
#include "tests/playlist/PlaylistTestSupport.h"
#include "tests/support/TestPlaylist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvel {
namespace {

// Checks how split playlist lines become titles, and how a time text such as 00:12:41:08 becomes
// nanoseconds. The clock table stands alone. The title tests start from tag lines and attribute
// labels that an XplReader fills in one pass, and hand both on together. The lines are then either
// read into Title values or staged, which cuts the line list down in place to one title while a
// catalogue and a sink are filled. Because staging changes its input, the tests stage copies of
// the full list.
struct TimeCase {
    const char* text;
    const char* timeBase;
    std::int64_t nanoseconds; // -1: not a time
};

// Expected values worked by hand: counts = ((H * 60 + M) * 60 + S) * rate + F; at 60fps a
// count is 1001/60000 s, at any other rate N 1/N s; rounded to the nearest nanosecond.
TEST(TitleClock, CountsAtTheDiscsClock) {
    // At the other rates the seconds are plain: 01:47:32:12 at 24fps is 6,452 s and 12/24 s.
    // Fields may have a single digit, so 0:1:2:3 is 62 * 60 + 3 = 3,723 counts, or 3,726,723 /
    // 60,000 s.
    const TimeCase cases[] = {
        {"00:00:00:00", "60fps", 0},
        {"00:12:41:08", "60fps", 761'894'466'667}, // 45,668 counts: 45,713,668 / 60,000 s
        {"00:12:41:08", "", 761'894'466'667},      // no timeBase is 60fps
        {"00:12:41:08", "60FPS", 761'894'466'667},
        {"01:00:00:00", "60fps", 3'603'600'000'000}, // an hour of counts is 3.6 s longer
        {"02:00:00:00", "60fps", 7'207'200'000'000},
        {"00:00:00:59", "60fps", 984'316'667}, // the largest FF: 59,059 / 60,000 s
        {"00:00:00:57", "60fps", 950'950'000}, // FF past a tickBase of 24fps
        {"00:00:01:01", "60fps", 1'017'683'333},
        {"0:1:2:3", "60fps", 62'112'050'000},
        {"123:59:59:00", "60fps", 446'845'399'000'000},
        {"00:12:41:08", "50fps", 761'160'000'000},
        {"00:00:00:49", "50fps", 980'000'000},
        {"01:47:32:12", "24fps", 6'452'500'000'000},
        {"00:00:00:23", "24fps", 958'333'333},
        {"999:59:59:59", "60fps", 3'603'599'983'316'667}, // the most hours
        {"999:59:59:998", "999fps", -1},                  // FF is two digits
        {"999:59:59:98", "999fps", 3'599'999'098'098'098},
        {"1000:00:00:00", "60fps", -1},
        {"42701:00:00:00", "60fps", -1}, // once overflowed the nanoseconds
        {"999999:00:00:00", "1fps", -1},
        {"00:00:00:60", "60fps", -1}, // a frame past the rate
        {"00:00:00:50", "50fps", -1},
        {"00:00:00:24", "24fps", -1},
        {"00:60:00:00", "60fps", -1},
        {"00:00:60:00", "60fps", -1},
        {"00:00:00", "60fps", -1},
        {"00:00:00:00:00", "60fps", -1},
        {"00:00:00:", "60fps", -1},
        {"", "60fps", -1},
        {"aa:00:00:00", "60fps", -1},
        {"-1:00:00:00", "60fps", -1},
        {"00:00:00.00", "60fps", -1},
        {"00:000:00:00", "60fps", -1},
        {" 00:00:00:00", "60fps", -1},
    };
    for (const TimeCase& c : cases) {
        const auto result = titleTimeNanoseconds(c.text, c.timeBase);
        if (c.nanoseconds < 0) {
            EXPECT_FALSE(result.has_value()) << c.text << " at " << c.timeBase;
        } else {
            // Stops the test here, since the next line reads the optional's value.
            ASSERT_TRUE(result.has_value()) << c.text << " at " << c.timeBase;
            EXPECT_EQ(*result, c.nanoseconds) << c.text << " at " << c.timeBase;
        }
    }
    // The time itself is valid; the rate without "fps" throws, whereas a bad time text only gives
    // an empty result.
    EXPECT_THROW(titleTimeNanoseconds("00:00:00:00", "60"), PlaylistError);
}

// Fills the caller's labels in the same pass as the lines. The playlist title is read but dropped,
// so the tests pass a disc name of their own.
std::vector<TagLine> realDiscLines(AttrLabels& labels) {
    std::vector<TagLine> lines;
    std::string PlaylistTitle;
    XplReader reader(lines, labels, PlaylistTitle);
    reader.feed(testmux::kRealDiscPlaylist);
    return lines;
}

TEST(Titles, EveryTitleWithItsClipsAndCounts) {
    AttrLabels labels;
    const std::vector<TagLine> lines = realDiscLines(labels);
    const std::vector<Title> titles = playlistTitles(lines, labels);
    ASSERT_EQ(titles.size(), 3u);

    // A Title holds attribute text as written: the name keeps its encoded ampersand and the times
    // stay strings.
    const Title& feature = titles[0];
    EXPECT_EQ(feature.number, 1);
    EXPECT_EQ(feature.name, "Tom &amp; Jerry");
    EXPECT_EQ(feature.duration, "01:47:32:12");
    EXPECT_EQ(feature.timeBase, "60fps");
    EXPECT_EQ(feature.defaultLanguage, "en");
    // The second and third clips begin where the one before ends, and the last ends at the title's
    // duration.
    EXPECT_EQ(feature.clips, (std::vector<TitleClip>{
                                 {"L0_mainMovie.EVO", "00:00:00:00", "01:00:00:00", "00:00:00:00"},
                                 {"L1_mainMovie.EVO", "01:00:00:00", "01:47:32:00", "00:00:00:00"},
                                 {"black.EVO", "01:47:32:00", "01:47:32:12", "00:00:00:00"}}));
    EXPECT_EQ(feature.chapters, 3);
    // Video 1, audio 1, subtitle 1 and the two text subtitles.
    EXPECT_EQ(feature.streams, 5);
    EXPECT_TRUE(feature.hasVideo);

    const Title& bonus = titles[1];
    EXPECT_EQ(bonus.number, 2);
    EXPECT_EQ(bonus.name, "Bonus");
    EXPECT_EQ(bonus.timeBase, "60fps");
    EXPECT_EQ(bonus.clips,
              (std::vector<TitleClip>{{"BONUS.EVO", "00:00:00:00", "00:02:00:00", "00:00:10:00"}}));
    EXPECT_EQ(bonus.chapters, 0);
    EXPECT_EQ(bonus.streams, 1);
    EXPECT_FALSE(bonus.hasVideo);

    const Title& trailer = titles[2];
    EXPECT_EQ(trailer.number, 3); // no titleNumber: its place
    EXPECT_EQ(trailer.name, "PAL Trailer");
    EXPECT_EQ(trailer.timeBase, "50fps");
    EXPECT_EQ(trailer.defaultLanguage, "de");
    EXPECT_EQ(trailer.clips.size(), 1u);
    EXPECT_TRUE(trailer.hasVideo);

    // firstLine is the index of the opening tag and endLine is one past the closing tag. The
    // closing text compares without blanks because a TagLine keeps its depth apart from its text.
    for (const Title& title : titles) {
        EXPECT_NE(lines[title.firstLine].text.find("<Title id="), std::string::npos);
        EXPECT_EQ(lines[title.endLine - 1].text, "</Title>");
    }
    // The result is the address of the element in the vector passed in, so it must not outlive
    // that vector.
    EXPECT_EQ(titleNumbered(titles, 2), &titles[1]);
    EXPECT_EQ(titleNumbered(titles, 4), nullptr);
}

TEST(Titles, TheListingIsTheTitleStagesOverEachTitle) {
    AttrLabels labels;
    const std::vector<TagLine> lines = realDiscLines(labels);
    const std::vector<Title> titles = playlistTitles(lines, labels);
    // The half-open range from firstLine to endLine takes in the closing tag.
    const std::vector<TagLine> own(lines.begin() + static_cast<std::ptrdiff_t>(titles[0].firstLine),
                                   lines.begin() + static_cast<std::ptrdiff_t>(titles[0].endLine));
    Catalogue catalogue;
    RecordingSink listed;
    listTitle(own, labels, "Disc", catalogue, listed);
    EXPECT_EQ(listed.tree,
              (std::vector<TreeNode>{
                  {"Info", {"Title: Disc", "Name: Tom &amp; Jerry", "Duration: 01:47:32:12"}},
                  {"Video", {".stream.0"}},
                  {"Audio", {".stream.00.English"}},
                  {"Subtitle",
                   {"2bitRLE.stream.00.English", "Advanced subtitle, track 1",
                    "Advanced subtitle, track 2"}},
                  {"Chapter",
                   {"00:00:00:00: Opening", "01:00:00:00: Cat &amp; Mouse &#x263A;",
                    "01:47:31:57: End"}}}));

    // Read XPL for the second layer's file finds the same title.
    std::vector<TagLine> staged = lines;
    RecordingSink anchored;
    // The file name comes without .EVO and matches the title's second clip; staged is then cut
    // down to that title's lines.
    ASSERT_TRUE(titleStage(staged, labels, "Disc", "L1_mainMovie", catalogue, anchored));
    EXPECT_EQ(staged, own);
    EXPECT_EQ(anchored.tree, listed.tree);
    EXPECT_EQ(anchored.boxes, listed.boxes);
}

TEST(Titles, TheStageShowsATitleChosenByItsNumber) {
    AttrLabels labels;
    const std::vector<TagLine> lines = realDiscLines(labels);
    std::vector<TagLine> staged = lines;
    Catalogue catalogue;
    // A filler shows whether the call clears old entries: index 0 has no stream in this title and
    // must end as kNoStream, not 0x55.
    catalogue.AudioStreams.fill(0x55);
    RecordingSink sink;
    const auto bonus = titleStageNumbered(staged, labels, "Disc", 2, catalogue, sink);
    ASSERT_TRUE(bonus.has_value());
    EXPECT_EQ(bonus->name, "Bonus");
    EXPECT_EQ(bonus->streams, 1);
    EXPECT_EQ(staged.front().text.substr(0, 16), R"(<Title id="Bonus)");
    EXPECT_EQ(staged.back().text, "</Title>");
    EXPECT_EQ(sink.boxes, (std::vector<BoxSetting>{
                              {StreamKind::Audio, 1, "DD+.6ch.stream.01.Commentary", true}}));
    EXPECT_EQ(catalogue.AudioStreams[0], kNoStream);
    EXPECT_EQ(catalogue.AudioStreams[1], kNumberListed);

    // The first call cut the list down to the bonus title, so the full list has to be put back.
    staged = lines;
    RecordingSink none;
    EXPECT_FALSE(titleStageNumbered(staged, labels, "Disc", 9, catalogue, none).has_value());
    EXPECT_EQ(staged, lines);
    EXPECT_TRUE(none.tree.empty());
    // The catalogue is cleared even if no title has the number: this entry was kNumberListed after
    // the first call. The lines stay as they were.
    EXPECT_EQ(catalogue.AudioStreams[1], kNoStream);
}

// A titleNumber that is present must be an integer, and the empty text is not one. Leaving the
// attribute out is allowed: the title then takes its place in the list as its number.
TEST(Titles, AValueThatIsNoIntegerStopsTheListing) {
    for (const char* title : {R"(<Title titleNumber="one" displayName="x">)",
                              R"(<Title titleNumber="" displayName="x">)"}) {
        EXPECT_THROW(playlistTitles(test::tagLines({"<TitleSet>", title, "</Title>"}), {}),
                     PlaylistError)
            << title;
    }
    // The empty mediaAttr throws although the title is never closed.
    EXPECT_THROW(playlistTitles(test::tagLines({R"(<Title titleNumber="1">)",
                                                R"(<Audio streamNumber="1" mediaAttr=""/>)"}),
                                {}),
                 PlaylistError);
    // A title without its closing tag is left out, without an error.
    EXPECT_TRUE(
        playlistTitles(test::tagLines({"<TitleSet>", "<Title>", "</TitleSet>"}), {}).empty());
}

} // namespace
} // namespace quorvel
