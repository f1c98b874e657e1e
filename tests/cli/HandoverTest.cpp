// What quorvel-cli hands to a muxer and says of the streams' times: chapter files, the
// mkvmerge option file (with --wav), the timing lines of scan and demux, the shared-box
// warnings and the progress text; checked by their text, by ffprobe and by mkvmerge.
#include "cli/Terminal.h"
#include "tests/support/MediaTools.h"
#include "tests/support/TestDisc.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace quorvel::testmux {
namespace {

using test::runTool;
using test::ToolRun;

// A 50 fps title whose chapter names hold XML's special characters and a Latin-1 byte.
std::string playlistWithChapters(const std::string& thirdTime) {
    // The header claims UTF-8, yet the first chapter name holds a lone 0xE9 byte, while the audio
    // description is proper UTF-8. The tests expect both to come out right, so the encoding cannot
    // be settled once for the whole document. In these literals \x61 and \x62 stand for 'a' and
    // 'b': written plainly, those letters would be read as further hex digits of the escape before
    // them.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Playlist displayName=\"Film &amp; Co\">\n"
           " <MediaAttributeList>\n"
           "  <VideoAttributeItem index=\"1\" codec=\"MPEG-2\"/>\n"
           "  <AudioAttributeItem index=\"1\" codec=\"DD\" channels=\"2\"/>\n"
           " </MediaAttributeList>\n"
           " <TitleSet timeBase=\"50fps\" defaultLanguage=\"fr\">\n"
           "  <Title id=\"F\" displayName=\"Feature\" titleDuration=\"00:00:02:00\">\n"
           "   <PrimaryAudioVideoClip src=\"file:///dvddisc/HVDVD_TS/FEATURE_1.MAP\">\n"
           "    <Video track=\"1\" mediaAttr=\"1\"/>\n"
           "    <Audio track=\"1\" streamNumber=\"1\" mediaAttr=\"1\" langcode=\"fr:00\" "
           "description=\"Fran\xC3\xA7\x61is\"/>\n"
           "   </PrimaryAudioVideoClip>\n"
           "   <ChapterList>\n"
           "    <Chapter titleTimeBegin=\"00:00:00:00\" displayName=\"D\xE9\x62ut\"/>\n"
           "    <Chapter titleTimeBegin=\"00:00:01:25\" displayName=\"Rock &lt;n&gt; 'Roll'\"/>\n"
           "    <Chapter titleTimeBegin=\"" +
           thirdTime +
           "\" displayName=\"Fin\"/>\n"
           "   </ChapterList>\n"
           "  </Title>\n"
           " </TitleSet>\n"
           "</Playlist>\n";
}

// A relative path written with '/' in the system's own form.
std::string native(std::string text) {
    // Every '/' in the text changes, not only those of a path, so a whole message may be passed in
    // only if its other words hold no slash. The cast is for Windows, where preferred_separator is
    // a wide character.
    std::replace(text.begin(), text.end(), '/', static_cast<char>(fs::path::preferred_separator));
    return text;
}

// Googletest builds a new fixture for each test, so every test has its own disc and files left by
// one cannot satisfy another.
class HandoverTest : public ::testing::Test {
protected:
    // The program runs in the disc's root, so relative names such as chapters.xml or m.json are
    // looked for there afterwards. Its own path is made absolute first, as a relative one would no
    // longer lead to it from that folder.
    ToolRun cli(const std::vector<std::string>& args) {
        std::vector<std::string> words{fs::absolute(QUORVEL_CLI_PATH).string()};
        words.insert(words.end(), args.begin(), args.end());
        return runTool(words, disc.root());
    }
    std::string text(const fs::path& path) { return test::readWholeFile(path); }

    Disc disc;
};

// The same playlist goes through both chapter formats, so any difference between the two files
// comes from the format alone. The EVO file can be empty because the times and names checked here
// are the playlist's.
TEST_F(HandoverTest, PlaylistWritesTheTitlesChaptersAsMatroskaXmlAndOgmText) {
    writeText(disc.playlist(), playlistWithChapters("00:00:01:49"));
    writeText(disc.evo("FEATURE_1.EVO"), "");
    const std::string evo = disc.evo("FEATURE_1.EVO").string();
    const ToolRun xml =
        cli({"playlist", disc.playlist().string(), "--evo", evo, "--chapters", "chapters.xml"});
    ASSERT_EQ(xml.status, 0) << xml.err;
    const std::string chapters = text(disc.root() / "chapters.xml");
    // 1 s and 25 frames at 50 fps is 1.5 s; the names decoded as Latin-1, the playlist's
    // entities decoded once, and escaped for XML again.
    EXPECT_NE(chapters.find("<ChapterTimeStart>00:00:01.500000000</ChapterTimeStart>"),
              std::string::npos)
        << chapters;
    // Frame 49 is the last one in a second at 50 fps: 49 / 50 is 0.98 s. The next test moves this
    // same chapter to frame 50, just over the limit.
    EXPECT_NE(chapters.find("<ChapterTimeStart>00:00:01.980000000</ChapterTimeStart>"),
              std::string::npos);
    // The literal is split after \xA9 because the 'b' of "but" would otherwise count as another
    // hex digit.
    EXPECT_NE(chapters.find("<ChapterString>D\xC3\xA9"
                            "but</ChapterString>"),
              std::string::npos);
    // The apostrophe is bare in the playlist and escaped here, so the name is decoded and then
    // escaped afresh rather than copied across with its old entities.
    EXPECT_NE(chapters.find("<ChapterString>Rock &lt;n&gt; &apos;Roll&apos;</ChapterString>"),
              std::string::npos);
    // The playlist says "fr"; the chapter file needs the three-letter code, in its bibliographic
    // form "fre" and not "fra".
    EXPECT_NE(chapters.find("<ChapterLanguage>fre</ChapterLanguage>"), std::string::npos);

    // With --json the report goes to standard output while the chapters go to their own file.
    // Parsing the whole output proves that no chapter text or plain message is mixed into it.
    const ToolRun ogm = cli({"playlist", disc.playlist().string(), "--evo", evo, "--chapters",
                             "chapters.txt", "--chapter-format", "ogm", "--json"});
    ASSERT_EQ(ogm.status, 0) << ogm.err;
    EXPECT_TRUE(nlohmann::json::accept(ogm.out)) << ogm.out;
    // OGM chapters are plain text, so '<', '>' and the apostrophe stand unescaped, and times carry
    // three decimals where the XML has nine. The whole file is compared, which fixes the order and
    // the numbering from 01 too.
    EXPECT_EQ(text(disc.root() / "chapters.txt"), "CHAPTER01=00:00:00.000\n"
                                                  "CHAPTER01NAME=D\xC3\xA9"
                                                  "but\n"
                                                  "CHAPTER02=00:00:01.500\n"
                                                  "CHAPTER02NAME=Rock <n> 'Roll'\n"
                                                  "CHAPTER03=00:00:01.980\n"
                                                  "CHAPTER03NAME=Fin\n");
}

// Two kinds of failure are told apart by exit status: 1 when the playlist's content is bad, 2 when
// the command line itself is wrong.
TEST_F(HandoverTest, ABadChapterTimeIsAnErrorNamingTheChapter) {
    writeText(disc.playlist(), playlistWithChapters("00:00:01:50")); // frame 50 at 50 fps
    writeText(disc.evo("FEATURE_1.EVO"), "");
    const ToolRun result = cli({"playlist", disc.playlist().string(), "--evo",
                                disc.evo("FEATURE_1.EVO").string(), "--chapters", "c.xml"});
    // Standard error must equal the message exactly, so the chapter is reported once, by its
    // number counted from 1 and its decoded name.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Chapter 3 'Fin': titleTimeBegin '00:00:01:50' is not a time "
                          "HH:MM:SS:FF at 50 frames per second" +
                              std::string(test::kLineEnd));
    // The first two chapters are valid, yet no file may appear: a bad time anywhere in the list
    // must stop the writing before the file is created.
    EXPECT_FALSE(fs::exists(disc.root() / "c.xml"));

    const ToolRun format = cli(
        {"playlist", disc.playlist().string(), "--chapters", "c.xml", "--chapter-format", "txt"});
    EXPECT_EQ(format.status, 2);
    // A demux has no chapters to write unless a playlist supplies them, so the option without
    // --playlist is refused as misuse.
    const ToolRun alone = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "--chapters", "c"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.err.find("--chapters needs --playlist"), std::string::npos);
}

// The peer tests: the Windows build leaves them out, as a Windows program cannot start the
// Linux tools; scripts/compare-windows-cli runs them on the Windows build's outputs.
#ifndef _WIN32
TEST_F(HandoverTest, MkvmergeTakesTheChapterFile) {
    for (const char* tool : {"ffmpeg", "mkvmerge"}) {
        QUORVEL_REQUIRE_TOOL(tool)
    }
    const fs::path evo = disc.evo("FEATURE_1.EVO");
    ASSERT_EQ(test::makeProgramStream(evo, 2).status, 0);
    writeText(disc.playlist(), playlistWithChapters("00:00:01:49"));
    // Here the chapters are written by demux, not by the playlist command, so this run also covers
    // that way to the same file.
    const ToolRun demux = cli({"demux", evo.string(), "--playlist", disc.playlist().string(), "-o",
                               disc.out().string(), "--chapters", "chapters.xml"});
    ASSERT_EQ(demux.status, 0) << demux.err;
    ASSERT_TRUE(fs::exists(disc.root() / "chapters.xml"));

    // The program stream itself is the input, not the demuxed outputs, which leaves the chapter
    // file as the only thing from quorvel-cli that mkvmerge has to accept.
    const ToolRun merge = runTool(
        {"mkvmerge", "-o", "x.mkv", "--chapters", "chapters.xml", evo.string()}, disc.root());
    ASSERT_LT(merge.status, 2) << merge.out << merge.err; // 1: warnings only
    const ToolRun identify = runTool({"mkvmerge", "-J", "x.mkv"}, disc.root());
    ASSERT_EQ(identify.status, 0) << identify.err;
    const auto json = nlohmann::json::parse(identify.out);
    // mkvmerge -J gives the chapters as a summary with a count of entries: one summary, holding
    // the playlist's three chapters.
    ASSERT_EQ(json["chapters"].size(), 1u);
    EXPECT_EQ(json["chapters"][0]["num_entries"], 3);
}

// ffprobe's start_time of each stream, in stream order.
std::vector<double> probedStartTimes(const fs::path& file) {
    const ToolRun probe = runTool({"ffprobe", "-v", "error", "-show_entries", "stream=start_time",
                                   "-of", "json", file.string()},
                                  file.parent_path());
    const auto json = nlohmann::json::parse(probe.out);
    std::vector<double> starts;
    for (const auto& stream : json["streams"]) {
        // ffprobe writes start_time as a JSON string of decimal seconds, not as a number, hence
        // the conversion.
        starts.push_back(std::stod(stream["start_time"].get<std::string>()));
    }
    return starts;
}

// ffprobe serves as an independent reading of the same file. The comparison goes by index, so it
// relies on both tools listing the video first and the audio second.
TEST_F(HandoverTest, ScanTimesAgreeWithFfprobeOnAStreamWhoseAudioStartsLater) {
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        QUORVEL_REQUIRE_TOOL(tool)
    }
    const fs::path evo = disc.evo("FEATURE_1.EVO");
    ASSERT_EQ(test::makeProgramStream(evo, 3, "0.75").status, 0);
    const std::vector<double> starts = probedStartTimes(evo);
    ASSERT_EQ(starts.size(), 2u);

    const ToolRun scan = cli({"scan", "--json", evo.string()});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const auto streams = nlohmann::json::parse(scan.out)["streams"];
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[0]["box"], "v0");
    // PTS count a 90 kHz clock, so 0.5 s is 45000 ticks. ffprobe prints microseconds and a tick is
    // about 11 of them, so rounding to the nearest tick recovers the exact value.
    EXPECT_EQ(streams[0]["first_pts"], std::llround(starts[0] * 90000));
    EXPECT_EQ(streams[1]["box"], "a00");
    EXPECT_EQ(streams[1]["first_pts"], std::llround(starts[1] * 90000));
    const double delay = (starts[1] - starts[0]) * 1000;
    // A delay is counted from the video's start, not from zero: the audio's is the difference of
    // the two starts in whole milliseconds, and the video's own, checked below, is 0.
    EXPECT_EQ(streams[1]["delay_ms"], std::llround(delay));
    EXPECT_NEAR(delay, 750, 40); // the offset asked of ffmpeg, within an audio frame
    EXPECT_EQ(streams[0]["delay_ms"], 0);
}
#endif

// A feature in two parts whose streams carry known PTS: video and audio every 3600 ticks
// (40 ms) from `start`, the audio `audioDelay` ticks after the video; each audio packet
// counts one access unit.
Muxer timedPart(std::uint32_t seed, std::uint64_t start, int packets,
                std::uint64_t audioDelay = 1800) {
    // The seed lets two parts of one title differ in content while their timing is set by the
    // other arguments alone.
    Muxer mux(seed);
    mux.packHeader();
    mux.systemHeader(1, 1);
    for (int n = 0; n < packets; ++n) {
        const std::uint64_t pts = start + 3600 * static_cast<std::uint64_t>(n);
        mux.packHeader();
        // Only the video packets carry a DTS beside the PTS. The audio is private stream 1 with
        // substream 0x81, which the reports below show as box a01.
        mux.pes({0xE0}, 500, PesOptions().ptsDts().ptsAt(pts));
        mux.pes({0xBD, 0x81}, 200, PesOptions().ptsAt(pts + audioDelay));
    }
    return mux;
}

// Three runs share the same first part and rewrite only the second: following on, starting over,
// and starting over with later audio. The command names FEATURE_1.EVO alone, yet the report must
// cover FEATURE_2.EVO as well.
TEST_F(HandoverTest, DemuxReportsEachPartAndWarnsWhenTheSecondDoesNotFollowOn) {
    disc.write(disc.evo("FEATURE_1.EVO"), timedPart(1, 90000, 100)); // 1 s to 4.96 s
    // The first part's last video packet is at 90000 + 99 * 3600 ticks, 4.96 s. This part starts
    // one step of 3600 later, at 450000 ticks or 5 s, so the seam has neither gap nor overlap.
    disc.write(disc.evo("FEATURE_2.EVO"), timedPart(2, 90000 + 3600 * 100, 50));
    const ToolRun joined =
        cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", disc.out().string()});
    ASSERT_EQ(joined.status, 0) << joined.err;
    // The figures follow from timedPart: 1800 ticks are 20 ms of delay, and 100 and 50 packets of
    // 40 ms make 4.0 s and 2.0 s.
    const std::string figures =
        test::withLineEnds("Done.\n"
                           "FEATURE_1.EVO:\n"
                           "  v0 MPEG-2.stream.0  start 0:00:01.000  delay 0 ms  "
                           "length 0:00:04.0\n"
                           "  a01 DD.stream.01  start 0:00:01.020  delay 20 ms  "
                           "length 0:00:04.0\n"
                           "FEATURE_2.EVO:\n"
                           "  v0 MPEG-2.stream.0  start 0:00:05.000  delay 0 ms  "
                           "length 0:00:02.0\n"
                           "  a01 DD.stream.01  start 0:00:05.020  delay 20 ms  "
                           "length 0:00:02.0\n");
    // Only the end of the output is compared, which leaves whatever is printed before "Done." out
    // of this test.
    EXPECT_TRUE(joined.out.ends_with(figures)) << joined.out;
    EXPECT_EQ(joined.err, "");

    // The second part starts over at 1 s: each part is timed on its own clock, so the
    // joined files still play on; but an audio 200 ms later behind its picture is named, as
    // the joined file plays it that much early.
    disc.write(disc.evo("FEATURE_2.EVO"), timedPart(2, 90000, 50));
    const ToolRun restarted =
        cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", disc.out().string()});
    ASSERT_EQ(restarted.status, 0) << restarted.err;
    EXPECT_EQ(restarted.err, "");
    // The audio now lies 19800 ticks, or 220 ms, behind its picture. The first part's lies 20 ms
    // behind, and the difference of 200 ms is what the warning must name.
    disc.write(disc.evo("FEATURE_2.EVO"), timedPart(2, 90000, 50, 1800 + 18000));
    const ToolRun late =
        cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", disc.out().string()});
    ASSERT_EQ(late.status, 0) << late.err;
    // The exit status stays 0: a shift at the seam is worth a warning but does not fail the demux.
    EXPECT_EQ(late.err,
              test::withLineEnds("quorvel-cli: warning: a01 DD.stream.01 is +200 ms off "
                                 "at seam 1 (FEATURE_1.EVO \u2192 FEATURE_2.EVO): the "
                                 "joined file plays FEATURE_2.EVO's part 200 ms early\n"));
}

#ifndef _WIN32
// The whole chain in one test: demux writes the outputs, the chapters and the option file,
// mkvmerge builds a film from that option file alone, and the film is then compared with the
// program stream.
TEST_F(HandoverTest, MkvmergeBuildsTheFilmFromTheOptionFile) {
    for (const char* tool : {"ffmpeg", "ffprobe", "mkvmerge"}) {
        QUORVEL_REQUIRE_TOOL(tool)
    }
    const fs::path evo = disc.evo("FEATURE_1.EVO");
    ASSERT_EQ(test::makeProgramStream(evo, 2, "0.5").status, 0);
    const std::vector<double> starts = probedStartTimes(evo);
    ASSERT_EQ(starts.size(), 2u);
    writeText(disc.playlist(), playlistWithChapters("00:00:01:49"));
    const ToolRun demux = cli({"demux", evo.string(), "--playlist", disc.playlist().string(), "-o",
                               disc.out().string(), "--chapters", "chapters.xml", "--mkvmerge",
                               "film.json", "--mkv-output", "film.mkv"});
    ASSERT_EQ(demux.status, 0) << demux.err;
    // Silence here means that both outputs made it into the option file, since one left out is
    // named in a warning.
    EXPECT_EQ(demux.err, "");

    const auto options = nlohmann::json::parse(text(disc.root() / "film.json"));
    const auto sync = std::find(options.begin(), options.end(), "--sync");
    ASSERT_NE(sync, options.end()) << options.dump();
    // The element after --sync has the form track:milliseconds. The track is 0 because each
    // demuxed file holds a single one. The first --sync found must already be the audio's: the
    // video is what delays are counted from and gets none.
    EXPECT_EQ(sync[1], "0:" + std::to_string(std::llround((starts[1] - starts[0]) * 1000)));

    // With @ mkvmerge reads its arguments from the JSON file. It must run in the disc's root, as
    // the film's name in there is relative.
    const ToolRun merge = runTool({"mkvmerge", "@film.json"}, disc.root());
    ASSERT_LT(merge.status, 2) << merge.out << merge.err;
    const ToolRun identify = runTool({"mkvmerge", "-J", "film.mkv"}, disc.root());
    ASSERT_EQ(identify.status, 0) << identify.err;
    const auto film = nlohmann::json::parse(identify.out);
    EXPECT_EQ(film["container"]["properties"]["title"], "Film & Co");
    ASSERT_EQ(film["tracks"].size(), 2u);
    EXPECT_EQ(film["tracks"][0]["codec"], "MPEG-1/2");
    // Tracks are named by the playlist's descriptions, decoded once; the video, which has
    // none, by its own details.
    EXPECT_TRUE(
        film["tracks"][0]["properties"]["track_name"].get<std::string>().starts_with("MPEG-2 "));
    // Default flags count per kind of track, so the video and the audio can both carry one.
    EXPECT_EQ(film["tracks"][0]["properties"]["default_track"], true);
    EXPECT_EQ(film["tracks"][1]["codec"], "AC-3");
    EXPECT_EQ(film["tracks"][1]["properties"]["track_name"], "Fran\xC3\xA7"
                                                             "ais");
    EXPECT_EQ(film["tracks"][1]["properties"]["default_track"], true);
    EXPECT_EQ(film["tracks"][1]["properties"]["language"], "fre");
    ASSERT_EQ(film["chapters"].size(), 1u);
    EXPECT_EQ(film["chapters"][0]["num_entries"], 3);
    // The film keeps the audio where the program stream had it, to the millisecond.
    const std::vector<double> filmStarts = probedStartTimes(disc.root() / "film.mkv");
    ASSERT_EQ(filmStarts.size(), 2u);
    // The option file gives the delay in whole milliseconds, so the film can differ from the
    // stream by a fraction of one; hence a tolerance of 0.001 s and not equality.
    EXPECT_NEAR(filmStarts[1] - filmStarts[0], starts[1] - starts[0], 0.001);
}
#endif

// Raw LPCM and .sup files are still demuxed, and the exit status is still 0; they are only kept
// out of the option file, where an input mkvmerge cannot read would make the merge fail.
TEST_F(HandoverTest, OutputsMkvmergeCannotReadAreLeftOutWithAWarning) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(5, 60));
    const ToolRun demux = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", "out",
                               "--streams", "v0,a00,a03,s01", "--mkvmerge", "m.json"});
    ASSERT_EQ(demux.status, 0) << demux.err;
    EXPECT_EQ(demux.err, test::withLineEnds(native("quorvel-cli: warning: mkvmerge cannot read "
                                                   "out/FEATURE_1.LPCM.stream.03.mpa; it is left "
                                                   "out of m.json\n"
                                                   "quorvel-cli: warning: mkvmerge cannot read "
                                                   "out/FEATURE_1.Subpicture.01.sup; it is left "
                                                   "out of m.json\n")));
    const auto options = nlohmann::json::parse(text(disc.root() / "m.json"));
    // For mkvmerge an option applies to the input file that follows it, so the order matters as
    // much as the words. The film's name stays relative and the inputs are absolute. Without
    // --mkv-output the film is named after the EVO file, in the output folder. The sync is 2 *
    // 3003 / 90 = 66.7, rounded to 67 ms.
    const std::vector<std::string> expected{
        "-o",
        native("out/FEATURE_1.mkv"),
        "--default-track-flag",
        "0:1",
        fs::absolute(disc.root() / "out" / "FEATURE_1.MPEG-2.stream.0.mpv").string(),
        "--default-track-flag",
        "0:1",
        "--sync",
        "0:67", // two packets of 3003 ticks after the video
        fs::absolute(disc.root() / "out" / "FEATURE_1.DD.stream.00.mpa").string()};
    EXPECT_EQ(options.get<std::vector<std::string>>(), expected);
}

TEST_F(HandoverTest, AnOutputNameThatIsNotUtf8IsLeftOutOfTheOptionFile) {
    std::string playlist = playlistWithChapters("00:00:01:49");
    const std::string utf8 = "Fran\xC3\xA7";
    // The description becomes part of the output's file name, so this one raw byte is enough to
    // make that name invalid UTF-8. The letters "ais" that follow stay in place.
    playlist.replace(playlist.find(utf8), utf8.size(), "Fran\xE7"); // Latin-1
    writeText(disc.playlist(), playlist);
    disc.write(disc.evo("FEATURE_1.EVO"),
               makeFeature(3, 20, {{{0xE0}, PesOptions()}, {{0xBD, 0x80}, PesOptions()}}));
    const ToolRun demux = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "--playlist",
                               disc.playlist().string(), "-o", "out", "--mkvmerge", "m.json"});
    ASSERT_EQ(demux.status, 0) << demux.err;
    // The file itself is written under its raw name; only the option file, being JSON, has to do
    // without it.
    EXPECT_EQ(demux.err,
              test::withLineEnds(native("quorvel-cli: warning: the name of "
                                        "out/FEATURE_1.DD.2ch.stream.00.Fran\xE7"
                                        "ais.mpa is not UTF-8, which an mkvmerge option file "
                                        "cannot hold; it is left out of m.json\n")));
    const auto options = nlohmann::json::parse(text(disc.root() / "m.json"));
    // -o, --title, and one video input in the title's language, the default track
    EXPECT_EQ(options.size(), 9u) << options.dump();
    // The film's name follows -o at index 1 and --title is at index 2, so the title is at 3. The
    // other five entries are the language and default-track options, each with its value, and the
    // input file.
    EXPECT_EQ(options[3], "Film & Co");
}

#ifndef _WIN32
// The film an option file names must be text it can hold: refused before any work.
TEST_F(HandoverTest, AnMkvOutputThatIsNotUtf8IsRefusedBeforeAnyWork) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(3, 20));
    const ToolRun demux = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", "new",
                               "--mkvmerge", "m.json", "--mkv-output", "caf\xE9.mkv"});
    // The exit status is 1 and not 2: the options are well formed, and it is the name given that
    // cannot be used.
    EXPECT_EQ(demux.status, 1);
    EXPECT_NE(demux.err.find("caf\xE9.mkv is not UTF-8"), std::string::npos) << demux.err;
    // The output folder would be the first trace of a demux, so its absence shows that the name
    // was checked before the work and not when the option file came to be written.
    EXPECT_FALSE(fs::exists(disc.root() / "new"));
    EXPECT_FALSE(fs::exists(disc.root() / "m.json"));
}
#endif

TEST_F(HandoverTest, ScanAndDemuxWarnWhenTwoStreamsShareABox) {
    // DVD-style numbering: AC-3 0x80 and LPCM 0xA0 both fall into audio box a00.
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(7, 40,
                                                      {{{0xE0}, PesOptions()},
                                                       {{0xBD, 0x80}, PesOptions()},
                                                       {{0xBD, 0xA0}, PesOptions()}}));
    // Scan and demux must both print exactly this text and nothing else, so the warning appears
    // once per run and not once per packet.
    const std::string warning =
        test::withLineEnds("quorvel-cli: warning: box a00 holds two streams, DD.stream 0x80 "
                           "and LPCM.stream 0xA0: both are written to its one output\n");
    const ToolRun scan = cli({"scan", disc.evo("FEATURE_1.EVO").string()});
    ASSERT_EQ(scan.status, 0) << scan.err;
    EXPECT_EQ(scan.err, warning);
    const ToolRun demux = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", "out"});
    ASSERT_EQ(demux.status, 0) << demux.err;
    EXPECT_EQ(demux.err, warning);
}

// The arguments are bytes done, bytes in all and seconds spent; the time shown is what remains. In
// the first case 512 MiB in 4 s is 128 MiB/s, and the other 512 MiB need 4 s more. In the last the
// speed rounds to 0.0, yet the time left still comes out, so it is not worked out from the rounded
// figure.
TEST(ProgressText, BytesAndSpeedInOneUnit) {
    constexpr std::int64_t MiB = 1048576;
    EXPECT_EQ(cli::progressText(512 * MiB, 1024 * MiB, 4.0),
              "512.0/1024.0 MiB   50%  128.0 MiB/s  0:00:04");
    // At the very start there are no bytes and no time to divide by: speed and time left must both
    // read zero.
    EXPECT_EQ(cli::progressText(0, 10 * MiB, 0.0), "0.0/10.0 MiB    0%  0.0 MiB/s  0:00:00");
    // An hour for the first of 100 MiB leaves 99 hours: a duration, not a time of day.
    EXPECT_EQ(cli::progressText(MiB, 100 * MiB, 3600.0),
              "1.0/100.0 MiB    1%  0.0 MiB/s  99:00:00");
}

// With --wav the LPCM stream is a WAV file, which the option file names and mkvmerge reads.
TEST_F(HandoverTest, WavOutputsAreNamedInTheOptionFile) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(5, 60));
    const ToolRun demux = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", "out",
                               "--streams", "a03,s01", "--wav", "--mkvmerge", "m.json"});
    ASSERT_EQ(demux.status, 0) << demux.err;
    // The same stream a03 drew a warning as raw LPCM in the earlier test. As a WAV file it draws
    // none, and only the subtitles are still left out.
    EXPECT_EQ(demux.err, test::withLineEnds(native("quorvel-cli: warning: mkvmerge cannot read "
                                                   "out/FEATURE_1.Subpicture.01.sup; it is left "
                                                   "out of m.json\n")));
    const auto options = nlohmann::json::parse(text(disc.root() / "m.json"));
    // No video was chosen, yet the sync is still counted from the video in the EVO file: 5 * 3003
    // / 90 = 166.8, rounded to 167 ms. With no playlist to name the track, its name comes from the
    // audio format.
    const std::vector<std::string> expected{
        "-o",
        native("out/FEATURE_1.mkv"),
        "--track-name",
        "0:LPCM 2.0 16-bit", // the muxer's format byte: 16-bit 44.1 kHz stereo
        "--default-track-flag",
        "0:1",
        "--sync",
        "0:167", // five packets of 3003 ticks after the video
        fs::absolute(disc.root() / "out" / "FEATURE_1.LPCM.stream.03.wav").string()};
    EXPECT_EQ(options.get<std::vector<std::string>>(), expected);

#ifndef _WIN32
    // mkvmerge is asked for only at this point, so the checks of the warning and the option file
    // above run even where the tool is not installed.
    QUORVEL_REQUIRE_TOOL("mkvmerge")
    const ToolRun merge = runTool({"mkvmerge", "@m.json"}, disc.root());
    ASSERT_LT(merge.status, 2) << merge.out << merge.err;
    const ToolRun identify = runTool({"mkvmerge", "-J", "out/FEATURE_1.mkv"}, disc.root());
    ASSERT_EQ(identify.status, 0) << identify.err;
    const auto film = nlohmann::json::parse(identify.out);
    ASSERT_EQ(film["tracks"].size(), 1u);
    EXPECT_EQ(film["tracks"][0]["codec"], "PCM");
    // The rate and channels are what mkvmerge reads from the WAV file, so they check its header
    // against the format named in the track name above.
    EXPECT_EQ(film["tracks"][0]["properties"]["audio_sampling_frequency"], 44100);
    EXPECT_EQ(film["tracks"][0]["properties"]["audio_channels"], 2);
#endif
}

} // namespace
} // namespace quorvel::testmux
