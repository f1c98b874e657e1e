// A whole playlist read and staged: fed whole, split anywhere and read in 64 KiB chunks, it
// gives the same lines, title, labels, tree, boxes and log; a second read keeps old labels;
// the same playlist in the other forms XML allows lists the same.
#include "playlist/Chapters.h"
#include "playlist/TitleStage.h"
#include "playlist/Titles.h"
#include "playlist/XmlAttribute.h"
#include "playlist/XplReader.h"
#include "tests/playlist/PlaylistTestSupport.h"
#include "tests/support/Utf16Text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using Lines = std::vector<std::string>;
using test::EventSink;
using test::shownLines;
using test::treeRebuilt;

// A disc's playlist as an authoring tool writes it: CR LF line ends, tab indentation, tags
// broken over lines, element content, a comment. The feature plays FEATURE_1.EVO; an earlier
// title plays INTRO.EVO and a later one, the trailer, plays FEATURE_1.EVO too.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
    "<Playlist xmlns=\"http://www.dvdforum.org/2005/HDDVDVideo/Playlist\"\r\n"
    "\tmajorVersion=\"1\" minorVersion=\"0\" displayName=\"Harbour Lights Disc\">\r\n"
    "\t<!-- authored for the sample disc -->\r\n"
    "\t<Configuration>\r\n"
    "\t\t<DisplayMode>16:9</DisplayMode>\r\n"
    "\t\t<StreamingBuffer size=\"0\"/>\r\n"
    "\t</Configuration>\r\n"
    "\t<MediaAttributeList>\r\n"
    "\t\t<VideoAttributeItem index=\"1\" codec=\"VC-1\" frameRate=\"24\"/>\r\n"
    "\t\t<VideoAttributeItem index=\"2\" codec=\"MPEG-2\"/>\r\n"
    "\t\t<AudioAttributeItem index=\"1\" codec=\"DD+\" sampleFrequency=\"48\" channels=\"6\"/>\r\n"
    "\t\t<AudioAttributeItem index=\"2\"\r\n"
    "\t\t\tcodec=\"MLP\" channels=\"8\"/>\r\n"
    "\t\t<AudioAttributeItem index=\"3\" codec=\"DTS-HD\"/>\r\n"
    "\t\t<SubpictureAttributeItem index=\"1\" codec=\"8bitPixmap\"/>\r\n"
    "\t</MediaAttributeList>\r\n";

// Each mediaAttr names an attribute item in kHead by its index, and each streamNumber counts from
// 1. In the feature, audio tracks 2 and 4 both carry streamNumber 3, so the hand-written results
// below show what a repeated number does: the first track takes the place and "English 2.0" gets
// no event. The trailer names the feature's clip again, after it, to show that the earlier title
// is the one staged.
const std::string kTitles =
    "\t<TitleSet timeBase=\"60fps\">\r\n"
    "\t\t<Title id=\"Intro\" titleNumber=\"1\" displayName=\"Intro\" "
    "titleDuration=\"00:01:00:00\">\r\n"
    "\t\t\t<PrimaryAudioVideoClip src=\"file:///dvddisc/HVDVD_TS/INTRO.MAP\" "
    "titleTimeBegin=\"00:00:00:00\">\r\n"
    "\t\t\t\t<Video track=\"1\" mediaAttr=\"2\"/>\r\n"
    "\t\t\t\t<Audio track=\"1\" streamNumber=\"1\" mediaAttr=\"3\" description=\"French\"/>\r\n"
    "\t\t\t</PrimaryAudioVideoClip>\r\n"
    "\t\t\t<ChapterList>\r\n"
    "\t\t\t\t<Chapter titleTimeBegin=\"00:00:00:00\" displayName=\"Start\"/>\r\n"
    "\t\t\t</ChapterList>\r\n"
    "\t\t</Title>\r\n"
    "\t\t<Title id=\"Feature\" titleNumber=\"2\" displayName=\"Harbour Lights\"\r\n"
    "\t\t\ttitleDuration=\"01:52:10:12\">\r\n"
    "\t\t\t<PrimaryAudioVideoClip src=\"file:///dvddisc/HVDVD_TS/FEATURE_1.MAP\" "
    "titleTimeBegin=\"00:00:00:00\">\r\n"
    "\t\t\t\t<Video track=\"1\" mediaAttr=\"1\"/>\r\n"
    "\t\t\t\t<Video track=\"2\" mediaAttr=\"1\" angleNumber=\"2\"/>\r\n"
    "\t\t\t\t<Audio track=\"1\" streamNumber=\"1\" mediaAttr=\"1\" description=\"English\"/>\r\n"
    "\t\t\t\t<Audio track=\"2\" streamNumber=\"3\" mediaAttr=\"2\" "
    "description=\"English Commentary\"/>\r\n"
    "\t\t\t\t<Audio track=\"3\" streamNumber=\"12\" mediaAttr=\"3\" description=\"Deutsch\"/>\r\n"
    "\t\t\t\t<Audio track=\"4\" streamNumber=\"3\" mediaAttr=\"1\" description=\"English "
    "2.0\"/>\r\n"
    "\t\t\t\t<Subtitle track=\"1\" streamNumber=\"1\" mediaAttr=\"1\" description=\"English\"/>\r\n"
    "\t\t\t\t<Subtitle track=\"2\" streamNumber=\"16\" mediaAttr=\"1\" description=\"Espa\xC3\xB1"
    "ol\"/>\r\n"
    "\t\t\t</PrimaryAudioVideoClip>\r\n"
    "\t\t\t<ChapterList>\r\n"
    "\t\t\t\t<Chapter titleTimeBegin=\"00:00:00:00\" displayName=\"Opening\"/>\r\n"
    "\t\t\t\t<Chapter titleTimeBegin=\"00:12:30:00\" displayName=\"The Harbour\"/>\r\n"
    "\t\t\t</ChapterList>\r\n"
    "\t\t</Title>\r\n"
    "\t\t<Title id=\"Trailer\" titleNumber=\"3\" displayName=\"Trailer\" "
    "titleDuration=\"00:02:00:00\">\r\n"
    "\t\t\t<PrimaryAudioVideoClip src=\"file:///dvddisc/HVDVD_TS/FEATURE_1.MAP\" "
    "titleTimeBegin=\"00:00:00:00\">\r\n"
    "\t\t\t\t<Video track=\"1\" mediaAttr=\"2\"/>\r\n"
    "\t\t\t</PrimaryAudioVideoClip>\r\n"
    "\t\t</Title>\r\n"
    "\t</TitleSet>\r\n"
    "</Playlist>\r\n";

// The head and the titles stay separate strings because the chunked-read test puts blank lines
// between them. All three are built at run time in the order they stand in this file, so this one
// has to follow the two it joins.
const std::string kPlaylist = kHead + kTitles;

// One entry per tag or comment, indented two spaces per level. Tags broken over lines are joined
// with single spaces, and element content is dropped: the 16:9 inside DisplayMode has no entry.
// Tests slice this list by index, counted from 0 (the intro is 17 to 25, the feature 26 to 41), so
// adding or removing an entry moves those slices. The Spanish subtitle is an ordinary literal
// since a raw one would keep \xC3\xB1 as eight characters rather than two bytes.
const Lines kAllLines{
    R"(<?xml version="1.0" encoding="UTF-8"?>)",
    R"(<Playlist xmlns="http://www.dvdforum.org/2005/HDDVDVideo/Playlist" majorVersion="1" )"
    R"(minorVersion="0" displayName="Harbour Lights Disc">)",
    "  <!-- authored for the sample disc -->",
    "  <Configuration>",
    "    <DisplayMode>",
    "    </DisplayMode>",
    R"(    <StreamingBuffer size="0"/>)",
    "  </Configuration>",
    "  <MediaAttributeList>",
    R"(    <VideoAttributeItem index="1" codec="VC-1" frameRate="24"/>)",
    R"(    <VideoAttributeItem index="2" codec="MPEG-2"/>)",
    R"(    <AudioAttributeItem index="1" codec="DD+" sampleFrequency="48" channels="6"/>)",
    R"(    <AudioAttributeItem index="2" codec="MLP" channels="8"/>)",
    R"(    <AudioAttributeItem index="3" codec="DTS-HD"/>)",
    R"(    <SubpictureAttributeItem index="1" codec="8bitPixmap"/>)",
    "  </MediaAttributeList>",
    R"(  <TitleSet timeBase="60fps">)",
    R"(    <Title id="Intro" titleNumber="1" displayName="Intro" titleDuration="00:01:00:00">)",
    R"(      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/INTRO.MAP" )"
    R"(titleTimeBegin="00:00:00:00">)",
    R"(        <Video track="1" mediaAttr="2"/>)",
    R"(        <Audio track="1" streamNumber="1" mediaAttr="3" description="French"/>)",
    "      </PrimaryAudioVideoClip>",
    "      <ChapterList>",
    R"(        <Chapter titleTimeBegin="00:00:00:00" displayName="Start"/>)",
    "      </ChapterList>",
    "    </Title>",
    // The feature: lines 26 to 41.
    R"(    <Title id="Feature" titleNumber="2" displayName="Harbour Lights" )"
    R"(titleDuration="01:52:10:12">)",
    R"(      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/FEATURE_1.MAP" )"
    R"(titleTimeBegin="00:00:00:00">)",
    R"(        <Video track="1" mediaAttr="1"/>)",
    R"(        <Video track="2" mediaAttr="1" angleNumber="2"/>)",
    R"(        <Audio track="1" streamNumber="1" mediaAttr="1" description="English"/>)",
    R"(        <Audio track="2" streamNumber="3" mediaAttr="2" description="English Commentary"/>)",
    R"(        <Audio track="3" streamNumber="12" mediaAttr="3" description="Deutsch"/>)",
    R"(        <Audio track="4" streamNumber="3" mediaAttr="1" description="English 2.0"/>)",
    R"(        <Subtitle track="1" streamNumber="1" mediaAttr="1" description="English"/>)",
    "        <Subtitle track=\"2\" streamNumber=\"16\" mediaAttr=\"1\" description=\"Espa\xC3\xB1"
    "ol\"/>",
    "      </PrimaryAudioVideoClip>",
    "      <ChapterList>",
    R"(        <Chapter titleTimeBegin="00:00:00:00" displayName="Opening"/>)",
    R"(        <Chapter titleTimeBegin="00:12:30:00" displayName="The Harbour"/>)",
    "      </ChapterList>",
    "    </Title>",
    R"(    <Title id="Trailer" titleNumber="3" displayName="Trailer" titleDuration="00:02:00:00">)",
    R"(      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/FEATURE_1.MAP" )"
    R"(titleTimeBegin="00:00:00:00">)",
    R"(        <Video track="1" mediaAttr="2"/>)",
    "      </PrimaryAudioVideoClip>",
    "    </Title>",
    "  </TitleSet>",
    "</Playlist>",
};

// The labels kHead must leave. An item's index counts from 1 and its label lands one place lower;
// a channels attribute adds ".Nch", so codec DD+ with 6 channels at index 1 gives "DD+.6ch" in
// place 0. DTS-HD has no channels attribute and stays bare. The frame rate and sample frequency
// leave no trace, and places without an item stay empty.
AttrLabels playlistLabels() {
    AttrLabels labels;
    labels.VideoAttrLabels = {"VC-1", "MPEG-2", "", "", "", "", "", ""};
    labels.AudioAttrLabels = {"DD+.6ch", "MLP.8ch", "DTS-HD", "", "", "", "", ""};
    labels.SubpictureAttrLabels = {"8bitPixmap", "", "", "", "", "", "", ""};
    return labels;
}

// The stage's events for the feature, in the order they must come. Stream numbers are shown less
// one: streamNumber 12 becomes "stream.11", and 16 becomes "stream.15". Audio and subtitle numbers
// are padded to two digits, video numbers are not. The second video track gets its tree entry and
// its log line but no box, and the fourth audio track gets nothing, as stream 3 is taken by then.
const std::vector<std::string> kFeatureEvents = treeRebuilt({
    "+Info Title: Harbour Lights Disc",
    "+Info Name: Harbour Lights",
    "+Info Duration: 01:52:10:12",
    "+Video VC-1.stream.0",
    "log VC-1.stream.0 found!",
    "box Video 0 VC-1.stream.0",
    "+Video VC-1.stream.1",
    "log VC-1.stream.1 found!",
    "+Audio DD+.6ch.stream.00.English",
    "log DD+.6ch.stream.00.English found!",
    "box Audio 0 DD+.6ch.stream.00.English hint",
    "+Audio MLP.8ch.stream.02.English Commentary",
    "log MLP.8ch.stream.02.English Commentary found!",
    "box Audio 2 MLP.8ch.stream.02.English Commentary hint",
    "+Audio DTS-HD.stream.11.Deutsch",
    "log DTS-HD.stream.11.Deutsch found!",
    "box Audio 11 DTS-HD.stream.11.Deutsch hint",
    "+Subtitle 8bitPixmap.stream.00.English",
    "log 8bitPixmap.stream.00.English found!",
    "box Subpicture 0 8bitPixmap.stream.00.English hint",
    "+Subtitle 8bitPixmap.stream.15.Espa\xC3\xB1ol",
    "log 8bitPixmap.stream.15.Espa\xC3\xB1ol found!",
    "box Subpicture 15 8bitPixmap.stream.15.Espa\xC3\xB1ol hint",
    "+Chapter 00:00:00:00: Opening",
    "+Chapter 00:12:30:00: The Harbour",
});

// The three things a read fills in, kept together so that one read can be checked, staged several
// times and compared with another. Each new outcome starts with empty labels, which the expected
// empty places rely on.
struct ReadOutcome {
    std::vector<TagLine> lines;
    std::string title;
    AttrLabels labels;
};

// Reads the bytes with fresh results, split at the given positions. Callers with several cuts sort
// them first; a cut may be 0 or the full size, and the same position may come twice. An empty list
// means the text is fed whole.
ReadOutcome readInPieces(const std::string& bytes, const std::vector<std::size_t>& cuts) {
    ReadOutcome outcome;
    XplReader reader(outcome.lines, outcome.labels, outcome.title);
    test::feedInPieces(reader, bytes, cuts);
    return outcome;
}

// The checks here are the kind that go on after a failure, so a caller that loops has to ask
// HasFailure itself to stop. `where` tells which split or round a message belongs to.
void expectPlaylistRead(const ReadOutcome& outcome, const std::string& where) {
    EXPECT_EQ(shownLines(outcome.lines), kAllLines) << where;
    EXPECT_EQ(outcome.title, "Harbour Lights Disc") << where;
    const AttrLabels expected = playlistLabels();
    EXPECT_EQ(outcome.labels.VideoAttrLabels, expected.VideoAttrLabels) << where;
    EXPECT_EQ(outcome.labels.AudioAttrLabels, expected.AudioAttrLabels) << where;
    EXPECT_EQ(outcome.labels.SubpictureAttrLabels, expected.SubpictureAttrLabels) << where;
}

// The title stage over what was read, checked against the feature's hand-written outcome.
void expectFeatureStaged(const ReadOutcome& outcome, const std::string& where) {
    // The stage cuts the list it is given down to the chosen title's lines, so it works on a copy
    // and the caller's outcome stays whole.
    std::vector<TagLine> lines = outcome.lines;
    Catalogue catalogue;
    EventSink sink;
    // A failure here leaves this helper, not the test that called it; the checks below would have
    // nothing to look at without a staged title.
    ASSERT_TRUE(titleStage(lines, outcome.labels, outcome.title, "FEATURE_1", catalogue, sink))
        << where;
    // The end of the slice is exclusive: 26 up to 42 is 16 lines, from the feature's opening title
    // tag to its closing one.
    EXPECT_EQ(shownLines(lines), Lines(kAllLines.begin() + 26, kAllLines.begin() + 42)) << where;
    EXPECT_EQ(sink.events, kFeatureEvents) << where;
    // The same entries as in the events, seen as the finished tree: five top nodes in the order of
    // their first entry, each holding its own children.
    EXPECT_EQ(
        sink.tree,
        (std::vector<TreeNode>{
            {"Info",
             {"Title: Harbour Lights Disc", "Name: Harbour Lights", "Duration: 01:52:10:12"}},
            {"Video", {"VC-1.stream.0", "VC-1.stream.1"}},
            {"Audio",
             {"DD+.6ch.stream.00.English", "MLP.8ch.stream.02.English Commentary",
              "DTS-HD.stream.11.Deutsch"}},
            {"Subtitle", {"8bitPixmap.stream.00.English", "8bitPixmap.stream.15.Espa\xC3\xB1ol"}},
            {"Chapter", {"00:00:00:00: Opening", "00:12:30:00: The Harbour"}}}))
        << where;
    // A place holds 1 once a stream has claimed it and -1 otherwise. The two video tracks, the
    // second with angleNumber 2, take places 0 and 1.
    const std::array<StreamCode, 16> video{1,  1,  -1, -1, -1, -1, -1, -1,
                                           -1, -1, -1, -1, -1, -1, -1, -1};
    // streamNumber 1, 3 and 12 mark places 0, 2 and 11. The fourth audio track names 3 again and
    // so changes nothing.
    const std::array<StreamCode, 16> audio{1,  -1, 1,  -1, -1, -1, -1, -1,
                                           -1, -1, -1, 1,  -1, -1, -1, -1};
    EXPECT_EQ(catalogue.VideoStreams, video) << where;
    EXPECT_EQ(catalogue.AudioStreams, audio) << where;
    EXPECT_EQ(catalogue.SubpictureStreams[0], 1) << where;
    EXPECT_EQ(catalogue.SubpictureStreams[15], 1) << where;
    // With places 0 and 15 checked above, 14 unclaimed places among the first 16 leave room for no
    // stray mark there: 16 - 2 = 14.
    EXPECT_EQ(std::count(catalogue.SubpictureStreams.begin(),
                         catalogue.SubpictureStreams.begin() + 16, -1),
              14)
        << where;
}

// The plain case, without any split: when this one fails too, the fault lies in the reading or
// staging itself and not in the joining of pieces.
TEST(Playlist, WholeFileGivesTheFeature) {
    const ReadOutcome outcome = readInPieces(kPlaylist, {});
    expectPlaylistRead(outcome, "whole");
    expectFeatureStaged(outcome, "whole");
}

// One cut at each byte offset, both ends included, so a tag, a name, a quoted value, a CR LF pair
// and the two bytes of the Spanish letter are each split somewhere.
TEST(Playlist, SplitAtEveryPositionGivesTheSame) {
    for (std::size_t cut = 0; cut <= kPlaylist.size(); ++cut) {
        const ReadOutcome outcome = readInPieces(kPlaylist, {cut});
        const std::string where = "cut at " + std::to_string(cut);
        expectPlaylistRead(outcome, where);
        // Stops at the first cut that goes wrong. The same fault tends to show at many offsets,
        // and each failure prints whole lists.
        if (HasFailure()) {
            return;
        }
    }
    // The stage depends only on what was read; one staged split stands for all.
    expectFeatureStaged(readInPieces(kPlaylist, {kPlaylist.size() / 2}), "cut in the middle");
}

// Between 2 and 40 cuts a round, so that one tag can be spread over several pieces, which a single
// cut can't do.
TEST(Playlist, RandomMultiSplitsGiveTheSame) {
    // A fixed seed lets a failing round be run again with the same cuts. The distributions may
    // draw other values with another standard library, so a round number means the same only
    // within one.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        std::uniform_int_distribution<std::size_t> count(2, 40);
        std::uniform_int_distribution<std::size_t> position(0, kPlaylist.size());
        std::vector<std::size_t> cuts(count(random));
        for (std::size_t& cut : cuts) {
            cut = position(random);
        }
        // The cuts are drawn in no order, and the pieces have to follow each other through the
        // text. Equal positions may remain.
        std::sort(cuts.begin(), cuts.end());
        const ReadOutcome outcome = readInPieces(kPlaylist, cuts);
        expectPlaylistRead(outcome, "round " + std::to_string(round));
        expectFeatureStaged(outcome, "round " + std::to_string(round));
        if (HasFailure()) {
            return;
        }
    }
}

// Reads through readXpl with its buffer and its progress callback, where the tests above feed the
// reader directly.
TEST(Playlist, ReadFromAFileInChunksGivesTheSame) {
    // Blank lines between the attribute list and the titles put the feature's title tag
    // across the first 65,536-byte boundary; bytes between tags are dropped.
    const std::size_t titleAt = kHead.size() + kTitles.find("<Title id=\"Feature\"");
    // The tag is to start 20 bytes before the boundary. `<Title id="Feature"` takes 19 bytes and
    // the space after it one, so the second chunk begins at titleNumber. The subtraction is
    // unsigned: the unpadded tag has to lie before byte 65,516, or the count would wrap to a huge
    // one.
    const std::string padded = kHead + std::string(65536 - 20 - titleAt, '\n') + kTitles;
    ASSERT_EQ(padded.find("<Title id=\"Feature\""), 65536u - 20);
    // The first size fills whole 64 KiB chunks; the second makes each read come back short, so
    // chunk ends fall at places that have nothing to do with the buffer's size.
    for (std::size_t maxRead : {std::size_t{65536}, std::size_t{4093}}) {
        test::MemorySource source(padded, maxRead);
        ReadBufferType buffer{};
        ReadOutcome outcome;
        std::vector<std::int64_t> positions;
        // The callback gets the position reached after a read and the full size, which must be the
        // same in every call.
        readXpl(source, buffer, outcome.lines, outcome.labels, outcome.title,
                [&](std::int64_t position, std::int64_t size) {
                    EXPECT_EQ(size, static_cast<std::int64_t>(padded.size()));
                    positions.push_back(position);
                });
        const std::string where = "reads of " + std::to_string(maxRead);
        if (maxRead == 65536) {
            // The padded text is longer than one chunk and shorter than two, so there are two
            // reports: the boundary, then the end.
            EXPECT_EQ(positions,
                      (std::vector<std::int64_t>{65536, static_cast<std::int64_t>(padded.size())}));
        } else {
            // The number of reads, rounded up: 8,187 bytes would be two reads of 4,093 and one of
            // a single byte, and (8187 + 4092) / 4093 is 3.
            EXPECT_EQ(positions.size(), (padded.size() + 4092) / 4093) << where;
        }
        expectPlaylistRead(outcome, where);
        expectFeatureStaged(outcome, where);
    }
}

// Stages another title of the same playlist, so the stem and not the position or the length picks
// it. The case of two titles naming one stem is the feature's, whose clip the trailer names as
// well.
TEST(Playlist, TheFirstTitleNamingTheStemDecides) {
    ReadOutcome outcome = readInPieces(kPlaylist, {});
    Catalogue catalogue;
    EventSink sink;
    ASSERT_TRUE(titleStage(outcome.lines, outcome.labels, outcome.title, "INTRO", catalogue, sink));
    // Entries 17 to 25, the intro alone; the stage has cut the outcome's own list, which is why it
    // isn't const here.
    EXPECT_EQ(shownLines(outcome.lines), Lines(kAllLines.begin() + 17, kAllLines.begin() + 26));
    // The intro's video uses attribute 2 and its audio attribute 3, so the labels come from the
    // item that mediaAttr names and not from the track's own number.
    EXPECT_EQ(
        sink.events,
        treeRebuilt({"+Info Title: Harbour Lights Disc", "+Info Name: Intro",
                     "+Info Duration: 00:01:00:00", "+Video MPEG-2.stream.0",
                     "log MPEG-2.stream.0 found!", "box Video 0 MPEG-2.stream.0",
                     "+Audio DTS-HD.stream.00.French", "log DTS-HD.stream.00.French found!",
                     "box Audio 0 DTS-HD.stream.00.French hint", "+Chapter 00:00:00:00: Start"}));
}

// The labels outlive a read while the title does not: both reads are given the same variables, and
// the second one's leftovers are what is checked.
TEST(Playlist, ASecondPlaylistKeepsLabelsOnlyTheFirstDefined) {
    AttrLabels labels;
    std::string title;
    std::vector<TagLine> lines;
    ReadBufferType buffer{};
    test::MemorySource first(kPlaylist);
    readXpl(first, buffer, lines, labels, title);
    ASSERT_EQ(title, "Harbour Lights Disc");

    // No displayName on the playlist, and only audio item 1 defined anew.
    test::MemorySource second("<Playlist>\n"
                              "<AudioAttributeItem index=\"1\" codec=\"LPCM\" channels=\"2\"/>\n"
                              "<Title displayName=\"Bonus\" titleDuration=\"00:20:00:00\">\n"
                              "<PrimaryAudioVideoClip src=\"BONUS_1.MAP\"/>\n"
                              "<Audio streamNumber=\"1\" mediaAttr=\"1\" description=\"A\"/>\n"
                              "<Audio streamNumber=\"2\" mediaAttr=\"2\" description=\"B\"/>\n"
                              "</Title>\n"
                              "</Playlist>\n");
    // The second read must empty the title although its playlist tag has no displayName, or the
    // first disc's name would be shown for it.
    readXpl(second, buffer, lines, labels, title);
    EXPECT_EQ(title, "");
    // Item 1 is defined anew and replaced; audio item 2 and the video items are not mentioned by
    // the second playlist and keep the first one's labels.
    EXPECT_EQ(labels.AudioAttrLabels[0], "LPCM.2ch");
    EXPECT_EQ(labels.AudioAttrLabels[1], "MLP.8ch");
    EXPECT_EQ(labels.VideoAttrLabels[0], "VC-1");

    Catalogue catalogue;
    EventSink sink;
    // The kept label is used, not just stored: stream 2 asks for attribute 2, which this playlist
    // doesn't define, and is listed as MLP.8ch. With an empty title there is no "Title:" entry
    // under Info. The source here is a bare file name, and the clip's tag closes itself before the
    // audio tags, yet both are found.
    ASSERT_TRUE(titleStage(lines, labels, title, "BONUS_1", catalogue, sink));
    EXPECT_EQ(
        sink.events,
        treeRebuilt({"+Info Name: Bonus", "+Info Duration: 00:20:00:00",
                     "+Audio LPCM.2ch.stream.00.A", "log LPCM.2ch.stream.00.A found!",
                     "box Audio 0 LPCM.2ch.stream.00.A hint", "+Audio MLP.8ch.stream.01.B",
                     "log MLP.8ch.stream.01.B found!", "box Audio 1 MLP.8ch.stream.01.B hint"}));
}

// What was read before a faulty index stays in the caller's variables, and nothing after it is
// written.
TEST(Playlist, AnIndexErrorStopsTheReadWithTheLabelsWrittenBeforeIt) {
    AttrLabels labels;
    // Place 2 belongs to the item after the faulty one, so this text surviving shows that the read
    // went no further.
    labels.AudioAttrLabels[2] = "kept";
    std::string title;
    std::vector<TagLine> lines;
    ReadBufferType buffer{};
    test::MemorySource source("<Playlist displayName=\"D\">"
                              "<AudioAttributeItem index=\"1\" codec=\"DD\"/>"
                              "<AudioAttributeItem index=\"two\" codec=\"DTS-HD\"/>"
                              "<AudioAttributeItem index=\"3\" codec=\"MLP\"/>",
                              5);
    try {
        readXpl(source, buffer, lines, labels, title);
        // Reached when nothing was thrown; without it the test could pass on a read that accepted
        // the index.
        ADD_FAILURE() << "no error";
    } catch (const PlaylistError& error) {
        EXPECT_STREQ(error.what(), "'two' is not a valid integer value: line 1, attribute index");
    }
    EXPECT_EQ(title, "D");
    EXPECT_EQ(labels.AudioAttrLabels[0], "DD");
    EXPECT_EQ(labels.AudioAttrLabels[2], "kept");
    // The playlist tag and two items: the tag with the faulty index is already listed when its
    // index is refused.
    EXPECT_EQ(lines.size(), 3u);
}

// What a playlist lists: its title and labels, the feature's title stage (tree, log, boxes,
// marks), every title as a value and every title's chapters as exported.
struct Listing {
    std::string PlaylistTitle;
    AttrLabels labels;
    std::vector<std::string> featureEvents;
    Catalogue catalogue;
    std::vector<Title> titles;             // where each lies among the lines left out
    std::vector<std::string> chapterFiles; // per title: OGM, then Matroska XML
};

// Gathers what the forms are compared by. The stage cuts down a copy, because the titles and their
// chapters are then taken from the outcome's full list.
Listing listingOf(const ReadOutcome& outcome) {
    Listing listing;
    listing.PlaylistTitle = outcome.title;
    listing.labels = outcome.labels;
    std::vector<TagLine> lines = outcome.lines;
    EventSink sink;
    titleStage(lines, outcome.labels, outcome.title, "FEATURE_1", listing.catalogue, sink);
    listing.featureEvents = sink.events;
    // Taken by value, since the line positions are cleared further down.
    for (Title title : playlistTitles(outcome.lines, outcome.labels)) {
        // firstLine and endLine are offsets into the full list, the end exclusive, so the slice
        // holds this title's lines alone.
        const std::vector<TagLine> own(
            outcome.lines.begin() + static_cast<std::ptrdiff_t>(title.firstLine),
            outcome.lines.begin() + static_cast<std::ptrdiff_t>(title.endLine));
        // The time base stands on the TitleSet tag, outside the slice, so it has to be handed over
        // from the title.
        const std::vector<Chapter> chapters = titleChapters(own, title.timeBase);
        // Two texts per title, so title n, counted from 0, has its OGM text at 2n and its Matroska
        // text at 2n + 1. The test of the plain form relies on this.
        listing.chapterFiles.push_back(chaptersText(chapters, ChapterFormat::Ogm, "eng"));
        listing.chapterFiles.push_back(chaptersText(chapters, ChapterFormat::MatroskaXml, "eng"));
        // Added comments and closing tags move a title to other lines without changing what it
        // lists, so the positions are cleared before titles are compared. This has to come after
        // the slice above, which needs them.
        title.firstLine = 0;
        title.endLine = 0;
        listing.titles.push_back(std::move(title));
    }
    return listing;
}

// Without the tree, for a form that writes the same text otherwise (character references),
// which the tree shows as written.
void expectSameExports(const Listing& actual, const Listing& expected, const std::string& where) {
    // Fields are compared one by one, so a failure names the one that differs.
    EXPECT_EQ(actual.PlaylistTitle, expected.PlaylistTitle) << where;
    EXPECT_EQ(actual.labels.VideoAttrLabels, expected.labels.VideoAttrLabels) << where;
    EXPECT_EQ(actual.labels.AudioAttrLabels, expected.labels.AudioAttrLabels) << where;
    EXPECT_EQ(actual.labels.SubpictureAttrLabels, expected.labels.SubpictureAttrLabels) << where;
    EXPECT_EQ(actual.titles, expected.titles) << where;
    EXPECT_EQ(actual.chapterFiles, expected.chapterFiles) << where;
}

// Adds what depends on the tree's text, and the stream marks, to the comparison of exports.
void expectSameListing(const Listing& actual, const Listing& expected, const std::string& where) {
    expectSameExports(actual, expected, where);
    EXPECT_EQ(actual.featureEvents, expected.featureEvents) << where;
    EXPECT_EQ(actual.catalogue.VideoStreams, expected.catalogue.VideoStreams) << where;
    EXPECT_EQ(actual.catalogue.AudioStreams, expected.catalogue.AudioStreams) << where;
    EXPECT_EQ(actual.catalogue.SubpictureStreams, expected.catalogue.SubpictureStreams) << where;
}

// The other forms are compared with the plain one's listing, so that listing is pinned here to
// values written by hand; otherwise a fault common to all forms would go unseen.
TEST(Playlist, ThePlainFormListsItsTitlesAndChapters) {
    const Listing plain = listingOf(readInPieces(kPlaylist, {}));
    EXPECT_EQ(plain.featureEvents, kFeatureEvents);
    // Every clip here starts at zero. The playlist names .MAP files, while the listing gives the
    // .EVO of the same stem.
    const auto clip = [](const char* evo) { return TitleClip{evo, "00:00:00:00", "", ""}; };
    // The two counts after the clips are chapters and streams. The feature's 7 is 2 video, 3 audio
    // and 2 subtitle streams, the repeated audio number counting once; the intro has 1 chapter and
    // 2 streams, the trailer none and 1. The closing zeros are the line positions cleared by
    // listingOf.
    EXPECT_EQ(plain.titles,
              (std::vector<Title>{
                  {1, "Intro", "00:01:00:00", "60fps", "", {clip("INTRO.EVO")}, 1, 2, true, 0, 0},
                  {2,
                   "Harbour Lights",
                   "01:52:10:12",
                   "60fps",
                   "",
                   {clip("FEATURE_1.EVO")},
                   2,
                   7,
                   true,
                   0,
                   0},
                  {3,
                   "Trailer",
                   "00:02:00:00",
                   "60fps",
                   "",
                   {clip("FEATURE_1.EVO")},
                   0,
                   1,
                   true,
                   0,
                   0}}));
    // 00:12:30:00 at 60fps: 45,000 counts of 1001/60000 s, 750.75 s.
    ASSERT_EQ(plain.chapterFiles.size(), 6u);
    // Three titles with two texts each: 0 is the intro's OGM text, 2 and 3 are the feature's OGM
    // and Matroska texts, 4 is the trailer's OGM text.
    EXPECT_EQ(plain.chapterFiles[0], "CHAPTER01=00:00:00.000\nCHAPTER01NAME=Start\n");
    EXPECT_EQ(plain.chapterFiles[2], "CHAPTER01=00:00:00.000\nCHAPTER01NAME=Opening\n"
                                     "CHAPTER02=00:12:30.750\nCHAPTER02NAME=The Harbour\n");
    // The same instant as in the OGM text, with nine decimals instead of three.
    EXPECT_NE(plain.chapterFiles[3].find("<ChapterTimeStart>00:12:30.750000000</ChapterTimeStart>\n"
                                         "      <ChapterDisplay>\n"
                                         "        <ChapterString>The Harbour</ChapterString>"),
              std::string::npos);
    // A title without chapters gives an empty OGM text, not a lone heading.
    EXPECT_EQ(plain.chapterFiles[4], "");
}

// Every "/>" of an empty element written as a start tag and its closing tag.
std::string withClosingTags(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    // Each step goes on behind the "/>" just handled, so text between two empty elements is copied
    // unchanged.
    for (std::size_t end; (end = text.find("/>", at)) != std::string::npos; at = end + 2) {
        // Searches back from the "/>" to the tag's own start. This needs a text with no '<' inside
        // an attribute value and no "/>" inside a comment, which holds for the plain playlist.
        const std::size_t open = text.rfind('<', end);
        // The name ends at the first blank, or at the slash in a tag without attributes. `<Video
        // track="1"/>` gives the name Video and becomes `<Video track="1"></Video>`.
        const std::size_t nameEnd = text.find_first_of(" \t\r\n/", open);
        out += text.substr(at, end - at) + "></" + text.substr(open + 1, nameEnd - open - 1) + ">";
    }
    return out + text.substr(at);
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    // Going on behind the inserted text keeps a replacement that contains `from` from being
    // replaced again. `from` must not be empty: it would be found at every step and the loop would
    // not end.
    for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// `text` with `insert` put in front of the first occurrence of `before`.
std::string insertedBefore(std::string text, const std::string& before, const std::string& insert) {
    const std::size_t at = text.find(before);
    // The ASSERT form can't be used in a function that returns a value. If `before` isn't found,
    // the insert below throws std::out_of_range, so a changed playlist can't leave a form without
    // its insertion and still pass.
    EXPECT_NE(at, std::string::npos) << before;
    return text.insert(at, insert);
}

// Comments and CDATA sections holding what would, read as elements, change every listing: a
// label, a title naming the feature's file ahead of it, a closing title tag, a stream with a
// number that is no integer, chapters; and a declaration naming an attribute item.
std::string withCommentsAndCData(std::string text) {
    // Goes between the XML declaration and the root element. The inner declaration has a '>' of
    // its own, so the DOCTYPE doesn't end at the first one.
    text = insertedBefore(text, "<Playlist ",
                          "<!DOCTYPE Playlist [\r\n"
                          "<!ATTLIST VideoAttributeItem index CDATA #REQUIRED>\r\n]>\r\n");
    // Placed after the real video items: read as an element, it would overwrite VC-1 in place 0.
    text = insertedBefore(text, "\t\t<AudioAttributeItem index=\"1\"",
                          "\t\t<!-- <VideoAttributeItem index=\"1\" codec=\"Fake\"/> -->\r\n");
    // Comes ahead of the feature and names its clip, so it would be the first match for the stem;
    // its "x" values would be refused as numbers or times.
    text = insertedBefore(
        text, "\t\t<Title id=\"Intro\"",
        "\t\t<!-- old cut: <Title id=\"Old\" titleNumber=\"9\" displayName=\"Old\">\r\n"
        "\t\t\t<PrimaryAudioVideoClip src=\"file:///dvddisc/HVDVD_TS/FEATURE_1.MAP\">\r\n"
        "\t\t\t\t<Audio track=\"1\" streamNumber=\"x\"/>\r\n"
        "\t\t\t</PrimaryAudioVideoClip><Chapter titleTimeBegin=\"x\"/>\r\n"
        "\t\t</Title> -->\r\n");
    // Stream 5 is used by no real track, so a CDATA section read as elements would show up as one
    // more audio stream.
    text = insertedBefore(text, "\t\t\t\t<Audio track=\"2\" streamNumber=\"3\"",
                          "\t\t\t\t<![CDATA[<Audio track=\"9\" streamNumber=\"5\" mediaAttr=\"1\" "
                          "description=\"Fake\"/> ]]>\r\n");
    // The first '>' in "a > b" must not end the comment, two comments stand side by side with
    // nothing between them, and the commented closing tag would cut off the chapter behind it.
    text = insertedBefore(text, "\t\t\t\t<Chapter titleTimeBegin=\"00:12:30:00\"",
                          "\t\t\t\t<!-- <Chapter titleTimeBegin=\"00:05:00:00\" "
                          "displayName=\"Fake\"/> -->\r\n"
                          "\t\t\t\t<!-- a > b <Chapter titleTimeBegin=\"00:06:00:00\" "
                          "displayName=\"Fake\"/> --><!-- </Title> -->\r\n");
    return text;
}

// One way of writing the playlist, with how far its reading has to match the plain one. Titles,
// labels and chapter texts must match in every form; the two flags tell what else must.
struct PlaylistForm {
    std::string what;
    std::string bytes;
    bool sameView; // the view shows the plain form's lines (but the declaration's encoding)
    bool sameTree; // false where the tree shows references as written
};

std::vector<PlaylistForm> playlistForms() {
    // The declaration has to name the encoding the bytes are in, above all for the form without a
    // byte order mark, which has nothing but its declaration to go by.
    const std::string declaredUtf16 = replacedAll(kPlaylist, "UTF-8", "UTF-16");
    // A surrogate pair in a description, to be listed the same from UTF-16.
    return {
        {"closing tags for every empty element", withClosingTags(kPlaylist), false, true},
        {"single quotes", replacedAll(kPlaylist, "\"", "'"), false, true},
        {"comments and CDATA holding elements", withCommentsAndCData(kPlaylist), false, true},
        {"UTF-16 LE with its mark", test::utf16Text(declaredUtf16, false, true), true, true},
        {"UTF-16 BE with its mark", test::utf16Text(declaredUtf16, true, true), true, true},
        {"UTF-16 LE told by its declaration", test::utf16Text(declaredUtf16, false, false), true,
         true},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + kPlaylist, true, true},
        {"zero-padded character references",
         replacedAll(
             replacedAll(kPlaylist, "The Harbour", "The &#00000000000000000000000072;arbour"),
             "\"Opening\"", "\"&#x00000000000000000000004F;pening\""),
         false, false},
    };
}

// Each form is checked twice over: read whole against the plain form, then read in pieces against
// its own whole reading, since its lines may rightly differ from the plain ones.
TEST(Playlist, EveryFormXmlAllowsListsWhatThePlainFormLists) {
    const ReadOutcome plainRead = readInPieces(kPlaylist, {});
    const Listing plain = listingOf(plainRead);
    Lines plainView = shownLines(plainRead.lines);
    // The UTF-16 forms declare another encoding than the UTF-8 ones, so both sides' first lines
    // are brought to the same word before the views are compared.
    plainView[0] = replacedAll(plainView[0], "UTF-8", "UTF-16");
    std::mt19937 random(20240612);
    for (const PlaylistForm& form : playlistForms()) {
        ReadOutcome read;
        Listing listing;
        // A form that is refused is reported by name and skipped, so the forms after it are still
        // tried.
        try {
            read = readInPieces(form.bytes, {});
            listing = listingOf(read);
        } catch (const PlaylistError& error) {
            ADD_FAILURE() << form.what << ": " << error.what();
            continue;
        }
        if (form.sameTree) {
            expectSameListing(listing, plain, form.what);
        } else {
            expectSameExports(listing, plain, form.what);
        }
        if (form.sameView) {
            Lines view = shownLines(read.lines);
            view[0] = replacedAll(view[0], "UTF-8", "UTF-16");
            EXPECT_EQ(view, plainView) << form.what;
        }
        // Read in pieces cut anywhere, each form reads as it does whole.
        for (int round = 0; round < 40; ++round) {
            // Positions count bytes of the form as encoded, so a cut may fall within a UTF-16
            // unit, a byte order mark or a character reference.
            std::uniform_int_distribution<std::size_t> position(0, form.bytes.size());
            std::vector<std::size_t> cuts(5);
            for (std::size_t& cut : cuts) {
                cut = position(random);
            }
            std::sort(cuts.begin(), cuts.end());
            const ReadOutcome cut = readInPieces(form.bytes, cuts);
            // Stops the test at the first difference, as the lines are the whole reading; the form
            // and the round are named to find the cuts again.
            ASSERT_EQ(cut.lines, read.lines) << form.what << ", round " << round;
            ASSERT_EQ(cut.labels.AudioAttrLabels, read.labels.AudioAttrLabels) << form.what;
        }
    }
}

} // namespace
} // namespace quorvel
