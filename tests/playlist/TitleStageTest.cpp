// The title stage: anchor and title range, the tree, labels, boxes and marks, and errors.
#include "playlist/TitleStage.h"

#include "playlist/XmlAttribute.h"
#include "tests/playlist/PlaylistTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Lines = std::vector<std::string>;
using test::EventSink;
using test::shownLines;
using test::tagLines;
using test::treeRebuilt;

// A code no mark can be confused with: what an earlier engine pass left in the catalogue.
constexpr StreamCode kOldCode = 0x55;

// Entry i belongs to mediaAttr i + 1. On a video line mediaAttr="2" therefore picks entry 1,
// "AVC", and with track 2 the expected label is "AVC.stream.1". Entries not set here stay as a new
// AttrLabels has them, and the cases count on those giving an empty label part: audio streamNumber
// 4 with mediaAttr 5 is expected as ".stream.03.x". Both case tables spell these texts out, so a
// change here has to be carried into their expected events.
AttrLabels tableLabels() {
    AttrLabels labels;
    // The two video texts have to differ, because the repeated-number case tells by them which
    // line was listed: track 1 comes first with mediaAttr 2 and then with 1, and only
    // "AVC.stream.0" may appear.
    labels.VideoAttrLabels[0] = "VC-1";
    labels.VideoAttrLabels[1] = "AVC";
    labels.AudioAttrLabels[0] = "DD+.6ch";
    labels.AudioAttrLabels[1] = "DTS-HD";
    labels.SubpictureAttrLabels[0] = "8bitPixmap";
    return labels;
}

// Filling every entry before the run makes both kinds of mistake visible. An entry among the first
// 16 that the stage forgot to reset still holds kOldCode instead of 1 or -1, and a later
// subpicture entry that it wrongly wrote no longer holds it.
Catalogue oldCatalogue() {
    Catalogue catalogue;
    catalogue.VideoStreams.fill(kOldCode);
    catalogue.AudioStreams.fill(kOldCode);
    // This table has to be filled over its whole length, since expectMarks looks for kOldCode from
    // entry 16 to the end.
    catalogue.SubpictureStreams.fill(kOldCode);
    return catalogue;
}

// Holds the numbers as the playlist writes them, counted from 1, not table indexes. The cases fill
// it by position, so {{2, 16}, {16}, {1, 16}} means video 2 and 16, audio 16, and subpicture 1 and
// 16. An empty set still checks something: all 16 entries of that table must then be -1.
struct Listed {
    std::set<int> video, audio, subpicture;
};

// The first 16 entries hold 1 for the listed numbers and -1 for the rest; the later
// subpicture entries are as the engine left them.
void expectMarks(const Catalogue& catalogue, const Listed& listed, const std::string& what) {
    // The table parameter is generic so that one body serves the three tables even where their
    // array types differ. The expectations in it do not end the test, so one run reports every
    // wrong mark of a case.
    auto expectTable = [&](const auto& table, const std::set<int>& numbers, const char* name) {
        // Number n lives at entry n - 1, so 16 is checked at entry 15. Each table must have at
        // least 16 entries, as the index is not checked.
        for (int n = 1; n <= 16; ++n) {
            // A set counts a value as 0 or 1, which serves as the condition. With {1, 2} listed,
            // entries 0 and 1 must be 1 and entry 2 must be -1.
            EXPECT_EQ(table[static_cast<std::size_t>(n - 1)], numbers.count(n) ? 1 : -1)
                << what << ": " << name << " mark of " << n;
        }
    };
    expectTable(catalogue.VideoStreams, listed.video, "video");
    expectTable(catalogue.AudioStreams, listed.audio, "audio");
    expectTable(catalogue.SubpictureStreams, listed.subpicture, "subpicture");
    // Entry 16 would be the mark of number 17. The case with subtitle streamNumber 17 and 32
    // relies on this loop to show that such lines leave the rest of the table alone.
    for (std::size_t i = 16; i < catalogue.SubpictureStreams.size(); ++i) {
        EXPECT_EQ(catalogue.SubpictureStreams[i], kOldCode) << what << ": entry " << i;
    }
}

// One run of the stage: the first five fields after the name are not all input, as found is
// already the expected return value. The cases are initialized by position, so a field added or
// moved here has to be added or moved in every case.
struct StageCase {
    const char* what;
    // Indentation is written as leading spaces and turned into a count by tagLines; shownLines
    // turns it back, so input and expectation can be compared in the same form.
    Lines lines;
    // When this is not empty, "Title: Disc" is expected as the first Info child, ahead of the name
    // and duration. When it is empty, no such child may appear.
    std::string PlaylistTitle;
    // The text whose line anchors the search. The title is looked for above that line, not on it:
    // with FEATURE_1 in the id of the second title, the first title, "Intro", is the one expected.
    std::string EvoStem;
    // False goes together with unchanged lines and no events at all, so an existing tree is not
    // even cleared. The marks are still expected to be reset: these cases list nothing, and
    // expectMarks then wants -1 where oldCatalogue put kOldCode.
    bool found;
    // What is left of the lines after the stage has cut them in place. The range ends with the
    // next line below the title line that holds "</Title", which "</TitleSet>" also satisfies;
    // without one it runs to the last line.
    Lines expectedLines;
    // The complete call sequence, so an extra, missing or swapped call fails. A listed stream
    // gives its child, then its log line, then its box. Audio streamNumber 16 becomes ".stream.15"
    // and box 15. Audio and subpicture pad the index to two digits and set the hint, while video
    // does neither and has a box for track 1 only.
    std::vector<std::string> events;
    Listed listed;
};

// Shared by three cases that must find nothing. It holds "Intro" and "INTRO" but not "intro",
// which is what the letter-case check depends on, and it has a title line above the clip line, so
// a wrong match would go on to cut lines and build a tree.
const Lines kIntroOnly{
    "<TitleSet>",
    R"(  <Title displayName="Intro">)",
    R"(    <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/INTRO.MAP">)",
    R"(      <Audio streamNumber="1" mediaAttr="1"/>)",
    "  </Title>",
};

// Covers the runs that end without an error. A number is listed at its first line in the whole
// range, even across two titles: audio 1 of "Extra" is passed over because "Main" already listed
// it, while audio 2 is new and gets box 1. A repeated line is passed over before its mediaAttr is
// read, which is why mediaAttr="bad" on such a line raises nothing.
TEST(TitleStage, PicksTheTitleAndListsItsStreamsOnce) {
    // Two rules are easy to miss in the data. A mediaAttr of 0 or 9 passes over the line and
    // leaves the number free, so the third line with streamNumber 2 is still listed. Audio and
    // subtitle lines without a streamNumber become plain children such as "Substitute audio, track
    // 2", with no log line, box or mark, and the second track 1 in the same advanced subtitle
    // segment adds no further child.
    const std::vector<StageCase> cases{
        {"anchor on the first line: nothing happens",
         {R"(<Title displayName="FEATURE_1">)", R"(<Audio streamNumber="1" mediaAttr="1"/>)",
          "</Title>"},
         "Disc",
         "FEATURE_1",
         false,
         {R"(<Title displayName="FEATURE_1">)", R"(<Audio streamNumber="1" mediaAttr="1"/>)",
          "</Title>"},
         {},
         {}},
        {"no line names the stem", kIntroOnly, "Disc", "FEATURE_1", false, kIntroOnly, {}, {}},
        {"no EVO file chosen: the empty stem matches nothing",
         kIntroOnly,
         "Disc",
         "",
         false,
         kIntroOnly,
         {},
         {}},
        {"the stem's letter case counts", kIntroOnly, "Disc", "intro", false, kIntroOnly, {}, {}},
        {"stem in a title line: the title above it is taken",
         {"<TitleSet>", R"(  <Title id="A" displayName="Intro" titleDuration="00:01:00:00">)",
          "  </Title>", R"(  <Title id="FEATURE_1" displayName="Main">)",
          R"(    <Audio streamNumber="1" mediaAttr="1" description="English"/>)", "  </Title>"},
         "",
         "FEATURE_1",
         true,
         {R"(  <Title id="A" displayName="Intro" titleDuration="00:01:00:00">)", "  </Title>"},
         treeRebuilt({"+Info Name: Intro", "+Info Duration: 00:01:00:00"}),
         {}},
        {"stem in a title line with no title above: nothing is cut above",
         {"<Playlist>", R"(<Title displayName="FEATURE_1">)", R"(<Video track="1" mediaAttr="1"/>)",
          "</Title>", R"(<Title displayName="Next">)"},
         "",
         "FEATURE_1",
         true,
         {"<Playlist>", R"(<Title displayName="FEATURE_1">)", R"(<Video track="1" mediaAttr="1"/>)",
          "</Title>"},
         treeRebuilt({"+Info Name: FEATURE_1", "+Info Duration: ", "+Video VC-1.stream.0",
                      "log VC-1.stream.0 found!", "box Video 0 VC-1.stream.0"}),
         {{1}, {}, {}}},
        {"title without its own closing line runs to the next </Title...",
         {"<TitleSet>", R"(  <Title displayName="Main" titleDuration="01:00:00:00">)",
          R"(    <PrimaryAudioVideoClip src="FEATURE_1.MAP">)",
          R"(      <Audio streamNumber="1" mediaAttr="1" description="English"/>)",
          "    </PrimaryAudioVideoClip>",
          R"(  <Title displayName="Extra" titleDuration="00:05:00:00">)",
          R"(      <Audio streamNumber="1" mediaAttr="2" description="Other"/>)",
          R"(      <Audio streamNumber="2" mediaAttr="2" description="Other"/>)", "  </TitleSet>",
          R"(  <Title displayName="Later">)"},
         "Disc",
         "FEATURE_1",
         true,
         {R"(  <Title displayName="Main" titleDuration="01:00:00:00">)",
          R"(    <PrimaryAudioVideoClip src="FEATURE_1.MAP">)",
          R"(      <Audio streamNumber="1" mediaAttr="1" description="English"/>)",
          "    </PrimaryAudioVideoClip>",
          R"(  <Title displayName="Extra" titleDuration="00:05:00:00">)",
          R"(      <Audio streamNumber="1" mediaAttr="2" description="Other"/>)",
          R"(      <Audio streamNumber="2" mediaAttr="2" description="Other"/>)", "  </TitleSet>"},
         treeRebuilt({"+Info Title: Disc", "+Info Name: Main", "+Info Duration: 01:00:00:00",
                      "+Audio DD+.6ch.stream.00.English", "log DD+.6ch.stream.00.English found!",
                      "box Audio 0 DD+.6ch.stream.00.English hint", "+Info Name: Extra",
                      "+Info Duration: 00:05:00:00", "+Audio DTS-HD.stream.01.Other",
                      "log DTS-HD.stream.01.Other found!",
                      "box Audio 1 DTS-HD.stream.01.Other hint"}),
         {{}, {1, 2}, {}}},
        // The splitter gives such a line for a "<" inside a value.
        {"the title line itself is no closing line",
         {"<TitleSet>", R"(<Title displayName="x</Title">)",
          R"(<Audio streamNumber="1" mediaAttr="1" src="FEATURE_1"/>)", "</Title>",
          R"(<Chapter titleTimeBegin="0" displayName="after"/>)"},
         "",
         "FEATURE_1",
         true,
         {R"(<Title displayName="x</Title">)",
          R"(<Audio streamNumber="1" mediaAttr="1" src="FEATURE_1"/>)", "</Title>"},
         treeRebuilt({"+Info Name: x</Title", "+Info Duration: ", "+Audio DD+.6ch.stream.00.",
                      "log DD+.6ch.stream.00. found!", "box Audio 0 DD+.6ch.stream.00. hint"}),
         {{}, {1}, {}}},
        {"no closing line at all: to the end; missing attributes are empty texts",
         {"<TitleSet>", R"(<Title displayName="Main">)",
          R"(<Video track="1" mediaAttr="1" src="FEATURE_1"/>)",
          R"(<Chapter titleTimeBegin="00:00:00:00"/>)"},
         "",
         "FEATURE_1",
         true,
         {R"(<Title displayName="Main">)", R"(<Video track="1" mediaAttr="1" src="FEATURE_1"/>)",
          R"(<Chapter titleTimeBegin="00:00:00:00"/>)"},
         treeRebuilt({"+Info Name: Main", "+Info Duration: ", "+Video VC-1.stream.0",
                      "log VC-1.stream.0 found!", "box Video 0 VC-1.stream.0",
                      "+Chapter 00:00:00:00: "}),
         {{1}, {}, {}}},
        {"numbers 1 and 16; video above 1 gets no box",
         {"<TitleSet>", R"(<Title displayName="Main" titleDuration="02:00:00:00">)",
          R"(<PrimaryAudioVideoClip src="FEATURE_1.MAP">)", R"(<Video track="2" mediaAttr="2"/>)",
          R"(<Video track="16" mediaAttr="1"/>)",
          R"(<Audio track="1" streamNumber="16" mediaAttr="2" description="Commentary"/>)",
          R"(<Subtitle streamNumber="16" mediaAttr="1" description="Deutsch"/>)",
          R"(<Subtitle streamNumber="1" mediaAttr="1" description="English"/>)", "</Title>"},
         "",
         "FEATURE_1",
         true,
         {R"(<Title displayName="Main" titleDuration="02:00:00:00">)",
          R"(<PrimaryAudioVideoClip src="FEATURE_1.MAP">)", R"(<Video track="2" mediaAttr="2"/>)",
          R"(<Video track="16" mediaAttr="1"/>)",
          R"(<Audio track="1" streamNumber="16" mediaAttr="2" description="Commentary"/>)",
          R"(<Subtitle streamNumber="16" mediaAttr="1" description="Deutsch"/>)",
          R"(<Subtitle streamNumber="1" mediaAttr="1" description="English"/>)", "</Title>"},
         treeRebuilt(
             {"+Info Name: Main", "+Info Duration: 02:00:00:00", "+Video AVC.stream.1",
              "log AVC.stream.1 found!", "+Video VC-1.stream.15", "log VC-1.stream.15 found!",
              "+Audio DTS-HD.stream.15.Commentary", "log DTS-HD.stream.15.Commentary found!",
              "box Audio 15 DTS-HD.stream.15.Commentary hint",
              "+Subtitle 8bitPixmap.stream.15.Deutsch", "log 8bitPixmap.stream.15.Deutsch found!",
              "box Subpicture 15 8bitPixmap.stream.15.Deutsch hint",
              "+Subtitle 8bitPixmap.stream.00.English", "log 8bitPixmap.stream.00.English found!",
              "box Subpicture 0 8bitPixmap.stream.00.English hint"}),
         {{2, 16}, {16}, {1, 16}}},
        {"a repeated number is listed at its first line only, its mediaAttr unread",
         {"<TitleSet>", R"(<Title displayName="Main">)",
          R"(<Audio streamNumber="1" mediaAttr="1" description="English" src="FEATURE_1"/>)",
          R"(<Audio streamNumber="1" mediaAttr="2" description="Again"/>)",
          R"(<Audio streamNumber="1" mediaAttr="bad"/>)", R"(<Video track="1" mediaAttr="2"/>)",
          R"(<Video track="1" mediaAttr="1"/>)", R"(<Subtitle streamNumber="1" mediaAttr="1"/>)",
          R"(<Subtitle streamNumber="1"/>)"},
         "",
         "FEATURE_1",
         true,
         {R"(<Title displayName="Main">)",
          R"(<Audio streamNumber="1" mediaAttr="1" description="English" src="FEATURE_1"/>)",
          R"(<Audio streamNumber="1" mediaAttr="2" description="Again"/>)",
          R"(<Audio streamNumber="1" mediaAttr="bad"/>)", R"(<Video track="1" mediaAttr="2"/>)",
          R"(<Video track="1" mediaAttr="1"/>)", R"(<Subtitle streamNumber="1" mediaAttr="1"/>)",
          R"(<Subtitle streamNumber="1"/>)"},
         treeRebuilt({"+Info Name: Main", "+Info Duration: ", "+Audio DD+.6ch.stream.00.English",
                      "log DD+.6ch.stream.00.English found!",
                      "box Audio 0 DD+.6ch.stream.00.English hint", "+Video AVC.stream.0",
                      "log AVC.stream.0 found!", "box Video 0 AVC.stream.0",
                      "+Subtitle 8bitPixmap.stream.00.", "log 8bitPixmap.stream.00. found!",
                      "box Subpicture 0 8bitPixmap.stream.00. hint"}),
         {{1}, {1}, {1}}},
        {"an attribute item the playlist did not define gives an empty label part",
         {"<TitleSet>", R"(<Title displayName="Main">)",
          R"(<Audio streamNumber="4" mediaAttr="5" description="x" src="FEATURE_1"/>)",
          R"(<Video track="3" mediaAttr="8"/>)"},
         "",
         "FEATURE_1",
         true,
         {R"(<Title displayName="Main">)",
          R"(<Audio streamNumber="4" mediaAttr="5" description="x" src="FEATURE_1"/>)",
          R"(<Video track="3" mediaAttr="8"/>)"},
         treeRebuilt({"+Info Name: Main", "+Info Duration: ", "+Audio .stream.03.x",
                      "log .stream.03.x found!", "box Audio 3 .stream.03.x hint",
                      "+Video .stream.2", "log .stream.2 found!"}),
         {{3}, {4}, {}}},
        {"numbers outside the tables pass over their line",
         {"<TitleSet>", R"(<Title displayName="Main">)",
          R"(<Video track="0" mediaAttr="1" src="FEATURE_1"/>)",
          R"(<Video track="17" mediaAttr="x"/>)", R"(<Audio streamNumber="17" mediaAttr="1"/>)",
          R"(<Audio streamNumber="-1" mediaAttr="1"/>)",
          R"(<Audio streamNumber="2" mediaAttr="0" description="zero"/>)",
          R"(<Audio streamNumber="2" mediaAttr="9" description="nine"/>)",
          R"(<Audio streamNumber="2" mediaAttr="2" description="valid"/>)",
          R"(<Subtitle streamNumber="32" mediaAttr="1"/>)",
          R"(<Subtitle streamNumber="17" mediaAttr="1"/>)",
          R"(<Chapter titleTimeBegin="00:01:00:00" displayName="One"/>)"},
         "",
         "FEATURE_1",
         true,
         {R"(<Title displayName="Main">)", R"(<Video track="0" mediaAttr="1" src="FEATURE_1"/>)",
          R"(<Video track="17" mediaAttr="x"/>)", R"(<Audio streamNumber="17" mediaAttr="1"/>)",
          R"(<Audio streamNumber="-1" mediaAttr="1"/>)",
          R"(<Audio streamNumber="2" mediaAttr="0" description="zero"/>)",
          R"(<Audio streamNumber="2" mediaAttr="9" description="nine"/>)",
          R"(<Audio streamNumber="2" mediaAttr="2" description="valid"/>)",
          R"(<Subtitle streamNumber="32" mediaAttr="1"/>)",
          R"(<Subtitle streamNumber="17" mediaAttr="1"/>)",
          R"(<Chapter titleTimeBegin="00:01:00:00" displayName="One"/>)"},
         treeRebuilt({"+Info Name: Main", "+Info Duration: ", "+Audio DTS-HD.stream.01.valid",
                      "log DTS-HD.stream.01.valid found!",
                      "box Audio 1 DTS-HD.stream.01.valid hint", "+Chapter 00:01:00:00: One"}),
         {{}, {2}, {}}},
        {"real-disc forms: no mediaAttr, streams that are not in the EVO file",
         {"<TitleSet>", R"(  <Title displayName="Main">)",
          R"(    <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/FEATURE_1.MAP">)",
          R"(      <Video track="1"/>)",
          R"(      <Audio track="1" streamNumber="2" description="English"/>)",
          R"(      <Subtitle track="1" streamNumber="1" mediaAttr="1" description="English"/>)",
          R"(      <Subtitle track="3"/>)", "    </PrimaryAudioVideoClip>",
          R"(    <AdvancedSubtitleSegment src="file:///dvddisc/ADV_OBJ/en.xas">)",
          R"(      <Subtitle track="1">)", "      </Subtitle>", R"(      <Subtitle track="1"/>)",
          "    </AdvancedSubtitleSegment>",
          R"(    <SubstituteAudioClip src="file:///dvddisc/ADV_OBJ/c.MAP">)",
          R"(      <Audio track="2"/>)", "    </SubstituteAudioClip>",
          R"(    <Subtitle description="x"/>)", "  </Title>"},
         "",
         "FEATURE_1",
         true,
         {R"(  <Title displayName="Main">)",
          R"(    <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/FEATURE_1.MAP">)",
          R"(      <Video track="1"/>)",
          R"(      <Audio track="1" streamNumber="2" description="English"/>)",
          R"(      <Subtitle track="1" streamNumber="1" mediaAttr="1" description="English"/>)",
          R"(      <Subtitle track="3"/>)", "    </PrimaryAudioVideoClip>",
          R"(    <AdvancedSubtitleSegment src="file:///dvddisc/ADV_OBJ/en.xas">)",
          R"(      <Subtitle track="1">)", "      </Subtitle>", R"(      <Subtitle track="1"/>)",
          "    </AdvancedSubtitleSegment>",
          R"(    <SubstituteAudioClip src="file:///dvddisc/ADV_OBJ/c.MAP">)",
          R"(      <Audio track="2"/>)", "    </SubstituteAudioClip>",
          R"(    <Subtitle description="x"/>)", "  </Title>"},
         treeRebuilt({"+Info Name: Main", "+Info Duration: ", "+Video .stream.0",
                      "log .stream.0 found!", "box Video 0 .stream.0", "+Audio .stream.01.English",
                      "log .stream.01.English found!", "box Audio 1 .stream.01.English hint",
                      "+Subtitle 8bitPixmap.stream.00.English",
                      "log 8bitPixmap.stream.00.English found!",
                      "box Subpicture 0 8bitPixmap.stream.00.English hint",
                      "+Subtitle Subtitle, track 3", "+Subtitle Advanced subtitle, track 1",
                      "+Audio Substitute audio, track 2", "+Subtitle Subtitle"}),
         {{1}, {2}, {1}}},
    };
    for (const StageCase& c : cases) {
        // Built anew for each case and not const, because the stage cuts this vector in place;
        // c.lines stays as written.
        std::vector<TagLine> lines = tagLines(c.lines);
        // A new catalogue and sink per case keep marks and events of one case from counting in the
        // next.
        Catalogue catalogue = oldCatalogue();
        EventSink sink;
        // The name of the case is streamed into each check, since all cases share these source
        // lines and a failure could not be told apart otherwise.
        EXPECT_EQ(titleStage(lines, tableLabels(), c.PlaylistTitle, c.EvoStem, catalogue, sink),
                  c.found)
            << c.what;
        // Checked for the cases that find nothing too, where the expected lines equal the input.
        EXPECT_EQ(shownLines(lines), c.expectedLines) << c.what;
        EXPECT_EQ(sink.events, c.events) << c.what;
        expectMarks(catalogue, c.listed, c.what);
    }
}

// Like StageCase, but with the error text in place of the return value. It has no playlist title
// or stem, because every run uses "Disc" and "FEATURE_1"; each case therefore needs FEATURE_1 on a
// line below its title line and expects "+Info Title: Disc".
struct StageErrorCase {
    const char* what;
    Lines lines;
    std::string message;
    // The cut comes before the scan, so the lines stay cut to the title when the scan stops with
    // an error, including those after the failing line.
    Lines expectedLines;
    std::vector<std::string> events; // made before the error
    // A mark can be set without its stream being listed: with streamNumber 2 and mediaAttr "two",
    // the error comes after the mark, so 2 is expected here although no child, log line or box was
    // made.
    Listed listed;
};

// Pins down what a caller finds after an error: nothing is rolled back, and nothing after the
// failing line is done, so the chapter below track="x" must not show up among the events.
TEST(TitleStage, NumberThatIsNoIntegerStopsWithTheEffectsBeforeIt) {
    // Left out and written empty are different things for mediaAttr: the empty value is an error
    // here, while a line without the attribute is accepted in the other test and gets an empty
    // label part. A video line without track is an error with the same '' in its message as an
    // empty value.
    const std::vector<StageErrorCase> cases{
        {"track is text",
         {R"(<Playlist displayName="Disc">)", R"(<Title displayName="T">)",
          R"(<Video track="x" mediaAttr="1" src="FEATURE_1"/>)",
          R"(<Chapter titleTimeBegin="0" displayName="c"/>)"},
         "'x' is not a valid integer value: line 3, attribute track",
         {R"(<Title displayName="T">)", R"(<Video track="x" mediaAttr="1" src="FEATURE_1"/>)",
          R"(<Chapter titleTimeBegin="0" displayName="c"/>)"},
         treeRebuilt({"+Info Title: Disc", "+Info Name: T", "+Info Duration: "}),
         {}},
        {"empty streamNumber after a listed stream",
         {"<TitleSet>", R"(<Title displayName="T">)",
          R"(<Audio streamNumber="1" mediaAttr="1" description="English" src="FEATURE_1"/>)",
          R"(<Audio streamNumber="" mediaAttr="1"/>)", "</Title>"},
         "'' is not a valid integer value: line 4, attribute streamNumber",
         {R"(<Title displayName="T">)",
          R"(<Audio streamNumber="1" mediaAttr="1" description="English" src="FEATURE_1"/>)",
          R"(<Audio streamNumber="" mediaAttr="1"/>)", "</Title>"},
         treeRebuilt({"+Info Title: Disc", "+Info Name: T", "+Info Duration: ",
                      "+Audio DD+.6ch.stream.00.English", "log DD+.6ch.stream.00.English found!",
                      "box Audio 0 DD+.6ch.stream.00.English hint"}),
         {{}, {1}, {}}},
        // The mark is set before mediaAttr is read.
        {"mediaAttr is text at a number's first line",
         {"<TitleSet>", R"(<Title displayName="T">)",
          R"(<Subtitle streamNumber="2" mediaAttr="two" src="FEATURE_1"/>)"},
         "'two' is not a valid integer value: line 3, attribute mediaAttr",
         {R"(<Title displayName="T">)",
          R"(<Subtitle streamNumber="2" mediaAttr="two" src="FEATURE_1"/>)"},
         treeRebuilt({"+Info Title: Disc", "+Info Name: T", "+Info Duration: "}),
         {{}, {}, {2}}},
        {"mediaAttr written empty",
         {"<TitleSet>", R"(<Title displayName="T">)",
          R"(<Video track="1" mediaAttr="" src="FEATURE_1"/>)"},
         "'' is not a valid integer value: line 3, attribute mediaAttr",
         {R"(<Title displayName="T">)", R"(<Video track="1" mediaAttr="" src="FEATURE_1"/>)"},
         treeRebuilt({"+Info Title: Disc", "+Info Name: T", "+Info Duration: "}),
         {{1}, {}, {}}},
        {"video track left out",
         {"<TitleSet>", R"(<Title displayName="T">)", R"(<Video mediaAttr="1" src="FEATURE_1"/>)"},
         "'' is not a valid integer value: line 3, attribute track",
         {R"(<Title displayName="T">)", R"(<Video mediaAttr="1" src="FEATURE_1"/>)"},
         treeRebuilt({"+Info Title: Disc", "+Info Name: T", "+Info Duration: "}),
         {}},
    };
    for (const StageErrorCase& c : cases) {
        // Declared outside the try block, like the catalogue and the sink, so that their state can
        // still be examined after the exception.
        std::vector<TagLine> lines = tagLines(c.lines);
        Catalogue catalogue = oldCatalogue();
        EventSink sink;
        try {
            titleStage(lines, tableLabels(), "Disc", "FEATURE_1", catalogue, sink);
            // Reached only if the call returned. It records a failure without leaving the loop
            // body, so the checks below still run and show what the stage did instead.
            ADD_FAILURE() << c.what << ": no error";
        } catch (const PlaylistError& error) {
            // what() is turned into a std::string so that the texts are compared, not two
            // pointers. An exception of another type is not caught here and would end the whole
            // test, with the remaining cases not run.
            EXPECT_EQ(std::string(error.what()), c.message) << c.what;
        }
        EXPECT_EQ(shownLines(lines), c.expectedLines) << c.what;
        EXPECT_EQ(sink.events, c.events) << c.what;
        // Also shows that the reset of the marks precedes the scan: numbers the scan never reached
        // must already be -1 and no longer kOldCode.
        expectMarks(catalogue, c.listed, c.what);
    }
}

// Tests the base class on its own, because EventSink passes each call on to it and adds only the
// event list.
TEST(RecordingSink, BuildsTheTreeFromTheCalls) {
    RecordingSink sink;
    sink.addRoot(TreeRoot::Video, "Video"); // an earlier tree, cleared below
    // Without the clearing that follows, this child or its root would show up in the comparison of
    // the whole tree.
    sink.addChild(TreeRoot::Video, "old");
    sink.clearTree();
    // The roots are added in the order of kTreeRoots, and the expected tree lists them in that
    // order: Info, Video, Audio, Subtitle, Chapter.
    for (const TreeRoot root : kTreeRoots) {
        sink.addRoot(root, treeRootText(root));
    }
    // The children arrive for Chapter, Info and Chapter again, although Chapter was the last root
    // added. This shows that a child goes to the root named in the call, and that children of one
    // root keep their call order.
    sink.addChild(TreeRoot::Chapter, "00:00:00:00: Start");
    sink.addChild(TreeRoot::Info, "Name: Main");
    sink.addChild(TreeRoot::Chapter, "00:10:00:00: Next");
    sink.log("x found!");
    sink.setBox(StreamKind::Audio, 3, "x", true);
    // Roots without children must be present with an empty list. The extra parentheses around the
    // vector are needed, since the preprocessor would take the commas inside the braces as
    // separators of macro arguments.
    EXPECT_EQ(sink.tree,
              (std::vector<TreeNode>{{"Info", {"Name: Main"}},
                                     {"Video", {}},
                                     {"Audio", {}},
                                     {"Subtitle", {}},
                                     {"Chapter", {"00:00:00:00: Start", "00:10:00:00: Next"}}}));
    EXPECT_EQ(sink.logLines, (std::vector<std::string>{"x found!"}));
    // Box number, label and hint must come back exactly as passed; the 3 is not shifted, as
    // turning a stream number into a box index is done before the sink is called.
    EXPECT_EQ(sink.boxes, (std::vector<BoxSetting>{{StreamKind::Audio, 3, "x", true}}));
}

} // namespace
} // namespace quorvel
