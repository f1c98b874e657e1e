// quorvel-cli as a script runs it: the lines it prints, its JSON, the files it writes and
// its exit statuses.
#include "tests/support/ProcessRun.h"
#include "tests/support/RefusingOutput.h"
#include "tests/support/SystemReason.h"
#include "tests/support/TestDisc.h"
#include "tests/support/TestPlaylist.h"

#include "QuorvelVersion.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace quorvel::testmux {
namespace {

using Result = test::ProcessResult;
using test::utf8Path;

// The programs are named from the test's working folder when the build puts a relative
// path here (a cross build, whose tests may see the build folder under another path).
const fs::path kCli = fs::absolute(QUORVEL_CLI_PATH);
// Resolved during static initialization, while the working folder is still the test program's own.
// The child processes run in `disc.root()`, where a relative path would point somewhere else.
const fs::path kSampleDisc = fs::absolute(QUORVEL_SAMPLE_DISC_PATH);
const fs::path kSampleStreams = fs::absolute(QUORVEL_SAMPLE_STREAMS_PATH);

using test::kLineEnd;

// Splits at the platform's line end and keeps blank lines as empty strings. Text that ends in a
// line end gives no extra empty entry: with "\n", "a\nb\n" sets `start` to 2 and then to 4, the
// text's size, so the result is "a", "b". Empty text gives an empty vector.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(kLineEnd, start);
        // For a last line without a line end, `end` is npos and the count becomes huge; substr
        // cuts it to what is left of the text.
        result.push_back(text.substr(start, end - start));
        start = end == std::string::npos ? text.size() : end + kLineEnd.size();
    }
    return result;
}

// GoogleTest builds a new fixture object for each test, so a test starts with its own `Disc` and
// sets up the EVO files and playlists it needs before it calls cli(). The assertions then compare
// the exit status, both output texts and the written files with what the muxer expects.
class CliTest : public ::testing::Test {
protected:
    // Runs quorvel-cli with these arguments in the disc's root folder; `prelude` is shell
    // text run before it (a limit, a trap) where there is a POSIX shell.
    Result cli(const std::vector<std::string>& args,
               [[maybe_unused]] const std::string& prelude = "") {
        // Each call names the same two capture files in the disc's root. The comma before
        // `prelude` sits inside the #ifndef because the argument is left out on Windows, which is
        // also why the parameter is marked maybe_unused.
        return test::runProcess(kCli, args, disc.root(), disc.root() / "stdout.txt",
                                disc.root() / "stderr.txt"
#ifndef _WIN32
                                ,
                                prelude
#endif
        );
    }

    // Declared after cli(), which may still use it, since member function bodies are compiled once
    // the class is complete.
    Disc disc;
};

// The expected text is built in three parts: the two opening lines, the detection lines the muxer
// itself predicts, and then "Done." with the nine boxes. The lines after those are checked one by
// one.
TEST_F(CliTest, ScanPrintsTheReadEvoLinesAndTheBoxes) {
    const Muxer mux = makeFeature(5, 120);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    const Result result = cli({"scan", disc.evo("FEATURE_1.EVO").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    std::vector<std::string> expected{"Opening file FEATURE_1.EVO", "File size: 0 Mbytes."};
    for (const std::string& line : mux.expect().detectLog()) {
        expected.push_back(line);
    }
    // The boxes come in slot order by kind: two video, five audio, two subpicture. The video
    // captions carry a one-digit slot, the others two digits.
    expected.insert(expected.end(),
                    {"Done.", "v0 MPEG-2.stream.0", "v1 VC-1.stream.1", "a00 DD.stream.00",
                     "a01 DTSHD.stream.01", "a02 DD+.stream.02", "a03 LPCM.stream.03",
                     "a04 MLP.stream.04", "s00 Subpicture.00", "s01 Subpicture.01"});
    // Then one line per stream with its times: the muxer's clock starts at 90000 and
    // advances by 3003 with each packet, one packet of each stream in turn.
    // Last, the details of each stream whose headers could be read: of the muxer's pattern
    // payload only LPCM's, whose format byte (0x21) is a header of its own.
    const std::vector<std::string> printed = lines(result.out);
    // Nine time lines and one detail line follow the expected ones. This has to be an ASSERT,
    // because the checks below index past `expected.size()` and step ten lines back from the end.
    ASSERT_EQ(printed.size(), expected.size() + 9 + 1);
    // The ten lines left off the end are the nine time lines and the LPCM details.
    EXPECT_EQ(std::vector<std::string>(printed.begin(), printed.end() - 10), expected);
    // The first packet carries clock value 90000, which at 90 kHz is exactly 1.000 s. v0 comes
    // first, so the other streams' delays are measured from a start they share with it.
    EXPECT_EQ(printed[expected.size()], "v0 MPEG-2.stream.0  start 0:00:01.000  delay 0 ms  "
                                        "length 0:00:03.9");
    // v1 has the second packet, at 90000 + 3003 = 93003 ticks, or 1.0334 s, which prints as 1.033
    // with a delay of 33 ms. The 45 characters compared end right after "delay 33", so the unit
    // and the length are not checked here.
    EXPECT_EQ(printed[expected.size() + 1].substr(0, 45),
              "v1 VC-1.stream.1  start 0:00:01.033  delay 33");
    // The bit rate follows from the format: 44100 samples x 2 channels x 16 bits = 1,411,200 bits
    // per second, or 1411.2 kb/s.
    EXPECT_EQ(printed.back(), "a03 LPCM.stream.03  LPCM 2.0 44.1 kHz 16-bit 1411.2 kb/s");
    EXPECT_EQ(result.err, "");
}

// Uses the same feature as the text scan, so the values here can be held against the lines checked
// there.
TEST_F(CliTest, ScanJsonDescribesTheFileAndItsStreams) {
    const Muxer mux = makeFeature(5, 120);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    const Result result = cli({"scan", "--json", disc.evo("FEATURE_1.EVO").string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const auto json = nlohmann::json::parse(result.out);
    EXPECT_EQ(json["file"], "FEATURE_1.EVO");
    EXPECT_EQ(json["size"], mux.bytes().size());
    // These bounds are reported values, not counts of the streams found: the feature fills five
    // audio boxes, yet `audio_bound` is 6.
    EXPECT_EQ(json["video_bound"], 2);
    EXPECT_EQ(json["audio_bound"], 6);
    // The size is asserted before any stream is indexed, since reading past the end of a const
    // JSON array is undefined. Index 3 is then a01, after v0, v1 and a00.
    ASSERT_EQ(json["streams"].size(), 9u);
    const auto& dts = json["streams"][3];
    EXPECT_EQ(dts["box"], "a01");
    EXPECT_EQ(dts["kind"], "audio");
    EXPECT_EQ(dts["slot"], 1);
    EXPECT_EQ(dts["stream_code"], 0x89);
    EXPECT_EQ(dts["type"], "DTSHD.stream");
    // An audio caption is the type, a dot and the slot in two digits, so slot 1 of "DTSHD.stream"
    // gives "DTSHD.stream.01".
    EXPECT_EQ(dts["caption"], "DTSHD.stream.01");
    EXPECT_EQ(json["streams"][1]["stream_code"], 0x56);
    // a01 has the fourth packet, three steps after the first: 90000 + 9009 = 99009. Those 9009
    // ticks are 100.1 ms at 90 kHz, hence the delay of 100 below.
    EXPECT_EQ(dts["first_pts"], 90000 + 3 * 3003);
    EXPECT_EQ(dts["delay_ms"], 100);
}

// The command names just FEATURE_1.EVO. The job goes on to FEATURE_2.EVO by itself, and the "_1_2"
// in the output names shows that both parts went into each file.
TEST_F(CliTest, DemuxWritesEveryStreamAcrossBothFilesNamedAsTheWindowNamesThem) {
    const Muxer first = makeFeature(8, 150);
    const Muxer second = makeFeature(9, 90);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    disc.write(disc.evo("FEATURE_2.EVO"), second);
    const Result result =
        cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", disc.out().string()});
    ASSERT_EQ(result.status, 0) << result.err;

    // Pairs the name a stream should get on disk with the slot under which the muxers keep its
    // expected bytes.
    struct Output {
        const char* name;
        Slot slot;
    };
    const Output outputs[] = {
        {"FEATURE_1_2.MPEG-2.stream.0.mpv", {SlotKind::Video, 0}},
        {"FEATURE_1_2.VC-1.stream.1.mpv", {SlotKind::Video, 1}},
        {"FEATURE_1_2.DD.stream.00.mpa", {SlotKind::Audio, 0}},
        {"FEATURE_1_2.DTSHD.stream.01.mpa", {SlotKind::Audio, 1}},
        {"FEATURE_1_2.DD+.stream.02.mpa", {SlotKind::Audio, 2}},
        {"FEATURE_1_2.LPCM.stream.03.mpa", {SlotKind::Audio, 3}},
        {"FEATURE_1_2.MLP.stream.04.mpa", {SlotKind::Audio, 4}},
        {"FEATURE_1_2.Subpicture.00.sup", {SlotKind::Subpicture, 0}},
        {"FEATURE_1_2.Subpicture.01.sup", {SlotKind::Subpicture, 1}},
    };
    std::vector<std::string> names;
    for (const Output& output : outputs) {
        names.push_back(output.name);
        // A correct output is the first file's payload directly followed by the second's, with
        // nothing between them. A stream that was reopened or truncated at the change of file
        // would differ here.
        EXPECT_EQ(readFile(disc.out() / output.name),
                  joined(first.expect().output(output.slot), second.expect().output(output.slot)))
            << output.name;
    }
    // The table is in box order, so its names are sorted before the comparison with the folder's
    // listing. Comparing the whole list also fails on a file that should not be there.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(disc.outputs(), names);
    const auto printed = lines(result.out);
    // Guards the two indexed reads below. The later lines are looked up with find, so their exact
    // positions are left open.
    ASSERT_GE(printed.size(), 4u);
    EXPECT_EQ(printed[0], "Opening file FEATURE_1.EVO");
    EXPECT_EQ(printed[1], "File size: 0 Mbytes.");
    EXPECT_NE(std::find(printed.begin(), printed.end(),
                        "Creating " + (disc.out() / outputs[0].name).string()),
              printed.end());
    EXPECT_NE(std::find(printed.begin(), printed.end(), "Continue on FEATURE_2.EVO"),
              printed.end());
    // After "Done.", each part's stream times.
    const auto done = std::find(printed.begin(), printed.end(), "Done.");
    // "Done." itself, then for each part a heading and nine stream lines. If "Done." were missing,
    // `done` would equal end() and the difference would be 0, so this ASSERT also keeps `done[1]`
    // and `done[11]` from reading past the end.
    ASSERT_EQ(printed.end() - done, 1 + 2 * 10);
    EXPECT_EQ(done[1], "FEATURE_1.EVO:");
    EXPECT_EQ(done[11], "FEATURE_2.EVO:");
}

// Here FEATURE_2.EVO lies on the disc as well, so --no-continue has a real second part to leave
// alone. The output names then carry "FEATURE_1" without the "_2".
TEST_F(CliTest, StreamsAndNoContinueNarrowTheJob) {
    const Muxer first = makeFeature(8, 150);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    disc.write(disc.evo("FEATURE_2.EVO"), makeFeature(9, 90));
    // a09 holds no stream: nothing is written for it, and the choice is an error that names
    // it, once the pass has shown what the file holds. Without -o the names are relative.
    const Result result = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "--streams",
                               "a02,s01,a09", "--no-continue", "--audio-ext", "ac3"});
    // The wrong box makes the status 1 although the two valid streams are still written whole, as
    // the comparisons below show.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err,
              "quorvel-cli: FEATURE_1.EVO has no stream in box a09" + std::string(kLineEnd));
    // The child runs in the disc's root, so without -o its files land there and not in
    // `disc.out()`. --audio-ext replaces the audio extension, while the subpicture file keeps
    // .sup.
    EXPECT_EQ(readFile(disc.root() / "FEATURE_1.DD+.stream.02.ac3"),
              first.expect().output({SlotKind::Audio, 2}));
    EXPECT_EQ(readFile(disc.root() / "FEATURE_1.Subpicture.01.sup"),
              first.expect().output({SlotKind::Subpicture, 1}));
    const auto printed = lines(result.out);
    EXPECT_NE(std::find(printed.begin(), printed.end(), "Creating FEATURE_1.DD+.stream.02.ac3"),
              printed.end());
    // rfind with position 0 can match only at the start of the line, so this counts the lines
    // beginning with "Creating". There are two, for a02 and s01, and none for a09.
    EXPECT_EQ(std::count_if(printed.begin(), printed.end(),
                            [](const std::string& line) { return line.rfind("Creating", 0) == 0; }),
              2);
    EXPECT_EQ(std::find(printed.begin(), printed.end(), "Continue on FEATURE_2.EVO"),
              printed.end());
}

// Neither "new" nor "deeper" exists beforehand, so the command has to make more than one level of
// folders.
TEST_F(CliTest, DemuxCreatesAMissingOutputFolder) {
    const Muxer first = makeFeature(8, 150);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    const fs::path folder = disc.out() / "new" / "deeper";
    const Result result = cli(
        {"demux", disc.evo("FEATURE_1.EVO").string(), "-o", folder.string(), "--streams", "a02"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(folder / "FEATURE_1.DD+.stream.02.mpa"),
              first.expect().output({SlotKind::Audio, 2}));

#ifndef _WIN32
    // A folder that cannot be made says why, before anything is read.
    const fs::path blocked = disc.out() / "file" / "out";
    // Does nothing if the folder is already there from the run above.
    fs::create_directories(disc.out());
    // "file" becomes a regular file where the output path needs a folder. Creating "file/out"
    // therefore fails with the system's "Not a directory", the reason expected in the message.
    writeText(disc.out() / "file", "");
    const Result refused =
        cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", blocked.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "quorvel-cli: cannot create " + blocked.string() + ": Not a directory\n");
    // An empty output means that not even "Opening file" was printed before the command gave up.
    EXPECT_EQ(refused.out, "");
#endif
}

// --wav: the LPCM stream (16-bit 44.1 kHz stereo, the muxer's format byte) becomes a WAV of
// its byte-swapped samples across both files; every other stream is written as before.
TEST_F(CliTest, WavWritesTheLpcmStreamAsAWaveFile) {
    const Muxer first = makeFeature(21, 150);
    const Muxer second = makeFeature(22, 90);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    disc.write(disc.evo("FEATURE_2.EVO"), second);
    const Result result = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o",
                               disc.out().string(), "--streams", "a02,a03", "--wav"});
    ASSERT_EQ(result.status, 0) << result.err;

    // The muxer's expectation is the payload as it lies in the EVO files, with the high byte of
    // each sample first. The test derives the WAV's samples from it independently.
    const std::vector<std::uint8_t> raw = joined(first.expect().output({SlotKind::Audio, 3}),
                                                 second.expect().output({SlotKind::Audio, 3}));
    // A stereo 16-bit frame takes 4 bytes, and the division drops an incomplete frame at the end:
    // 10 bytes would leave 8. It also keeps the size even, so `i + 1` stays inside both vectors in
    // the loop.
    std::vector<std::uint8_t> samples(raw.size() / 4 * 4);
    // Swaps the bytes of each 16-bit sample, because WAV stores them low byte first: 12 34 becomes
    // 34 12.
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        samples[i] = raw[i + 1];
        samples[i + 1] = raw[i];
    }
    const std::vector<std::uint8_t> wav = readFile(disc.out() / "FEATURE_1_2.LPCM.stream.03.wav");
    // The samples start at offset 80. As an ASSERT this protects the fixed offsets read below, and
    // it makes the two ranges given to std::equal equally long.
    ASSERT_EQ(wav.size(), 80 + samples.size());
    // Reads a 32-bit little-endian number. Each byte is widened to an unsigned 32-bit value before
    // its shift; a plain uint8_t would be promoted to int, where a shift by 24 can reach the sign
    // bit.
    const auto le32 = [&wav](std::size_t at) {
        return std::uint32_t{wav[at]} | std::uint32_t{wav[at + 1]} << 8 |
               std::uint32_t{wav[at + 2]} << 16 | std::uint32_t{wav[at + 3]} << 24;
    };
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size does not count the 8 bytes of the tag and of the size field itself.
    EXPECT_EQ(le32(4), wav.size() - 8);
    EXPECT_EQ(std::string(wav.begin() + 48, wav.begin() + 52), "fmt ");
    // Two 16-bit fields are read at once: the low half is format 1, the high half is 2 channels.
    EXPECT_EQ(le32(56), 0x00020001u); // PCM, two channels
    EXPECT_EQ(le32(60), 44100u);
    EXPECT_EQ(std::string(wav.begin() + 72, wav.begin() + 76), "data");
    EXPECT_EQ(le32(76), samples.size());
    EXPECT_TRUE(std::equal(samples.begin(), samples.end(), wav.begin() + 80));

    // --wav applies to the LPCM stream alone, so the DD+ stream chosen beside it must still be the
    // plain joined payload under its .mpa name.
    EXPECT_EQ(readFile(disc.out() / "FEATURE_1_2.DD+.stream.02.mpa"),
              joined(first.expect().output({SlotKind::Audio, 2}),
                     second.expect().output({SlotKind::Audio, 2})));
    EXPECT_EQ(disc.outputs(), (std::vector<std::string>{"FEATURE_1_2.DD+.stream.02.mpa",
                                                        "FEATURE_1_2.LPCM.stream.03.wav"}));
    const auto printed = lines(result.out);
    EXPECT_NE(std::find(printed.begin(), printed.end(),
                        "Creating " + (disc.out() / "FEATURE_1_2.LPCM.stream.03.wav").string()),
              printed.end());
}

// The playlist's labels contain path separators, a colon and "../", which must not lead out of the
// output folder or make a name the system refuses. The same labels are then printed in full by the
// playlist command.
TEST_F(CliTest, PlaylistLabelsNameTheFilesAndStayInsideTheFolder) {
    const Muxer mux = makeFeature(13, 100);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    writeText(disc.playlist(), kTwoTitlePlaylist);
    const Result result = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o",
                               disc.out().string(), "--playlist", disc.playlist().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    // Slashes, backslashes and colons each become "_": "a/b\c:d" turns into "a_b_c_d" and
    // "../../escape" into ".._.._escape". The nine streams yield four files, those the playlist
    // names. The names follow the playlist even for v0, which a plain scan calls MPEG-2.
    EXPECT_EQ(disc.outputs(),
              (std::vector<std::string>{"FEATURE_1.2bitRLE.stream.00.a_b_c_d.sup",
                                        "FEATURE_1.DD+.6ch.stream.02.English.mpa",
                                        "FEATURE_1.DTS-HD.8ch.stream.01..._.._escape.mpa",
                                        "FEATURE_1.VC-1.stream.0.mpv"}));
    // The label changes the name and not the content: the file still holds exactly what the muxer
    // put into a01.
    EXPECT_EQ(readFile(disc.out() / "FEATURE_1.DTS-HD.8ch.stream.01..._.._escape.mpa"),
              mux.expect().output({SlotKind::Audio, 1}));

    const Result shown =
        cli({"playlist", disc.playlist().string(), "--evo", disc.evo("FEATURE_1.EVO").string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // On the screen the labels stay as the playlist has them, separators included. The boxes
    // follow the playlist's order, which is why a02 stands before a01.
    const std::vector<std::string> expected{"Info",
                                            "  Title: Sample Disc",
                                            "  Name: The Feature",
                                            "  Duration: 01:30:00:00",
                                            "Video",
                                            "  VC-1.stream.0",
                                            "Audio",
                                            "  DD+.6ch.stream.02.English",
                                            "  DTS-HD.8ch.stream.01.../../escape",
                                            "Subtitle",
                                            "  2bitRLE.stream.00.a/b\\c:d",
                                            "Chapter",
                                            "  00:00:00:00: Opening",
                                            "  00:12:30:00: Middle",
                                            "Boxes:",
                                            "  v0 VC-1.stream.0",
                                            "  a02 DD+.6ch.stream.02.English",
                                            "  a01 DTS-HD.8ch.stream.01.../../escape",
                                            "  s00 2bitRLE.stream.00.a/b\\c:d"};
    EXPECT_EQ(lines(shown.out), expected);

    const Result json = cli({"playlist", disc.playlist().string(), "--evo",
                             disc.evo("FEATURE_1.EVO").string(), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto parsed = nlohmann::json::parse(json.out);
    EXPECT_EQ(parsed["title"], "Sample Disc");
    // The tree's groups are Info, Video, Audio, Subtitle and Chapter, so index 4 is Chapter and
    // child 1 is its second entry.
    EXPECT_EQ(parsed["tree"][4]["children"][1], "00:12:30:00: Middle");
    EXPECT_EQ(parsed["boxes"][1]["box"], "a02");
}

// Covers the three forms of the command for one playlist: without --title it lists the titles,
// with --title it shows one of them, and --json gives either as data. The failures for a bad
// value, an unknown title and clashing options follow.
TEST_F(CliTest, PlaylistListsEveryTitleAndShowsOneByItsNumber) {
    writeText(disc.playlist(), kRealDiscPlaylist);
    const std::string xpl = disc.playlist().string();
    const Result listed = cli({"playlist", xpl});
    ASSERT_EQ(listed.status, 0) << listed.err;
    // The text listing keeps the markup as the file has it, so "&amp;" stays, while the JSON below
    // has the decoded "&". The counts also choose between "stream" and "streams".
    EXPECT_EQ(lines(listed.out), (std::vector<std::string>{
                                     "Title 1: Tom &amp; Jerry  01:47:32:12  3 chapters  5 streams",
                                     "  L0_mainMovie.EVO  00:00:00:00-01:00:00:00",
                                     "  L1_mainMovie.EVO  01:00:00:00-01:47:32:00",
                                     "  black.EVO  01:47:32:00-01:47:32:12",
                                     "Title 2: Bonus  00:02:00:00  0 chapters  1 stream",
                                     "  BONUS.EVO  00:00:00:00-00:02:00:00",
                                     "Title 3: PAL Trailer  00:00:30:25  0 chapters  1 stream",
                                     "  TRAILER.EVO  00:00:00:00-00:00:30:25"}));

    const Result json = cli({"playlist", xpl, "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto titles = nlohmann::json::parse(json.out)["titles"];
    ASSERT_EQ(titles.size(), 3u);
    // Comparing the whole object catches a missing or an additional key as well as a wrong value;
    // the order of the keys does not matter. Each clip begins where the one before it ends, and
    // the last one ends at the title's duration.
    EXPECT_EQ(titles[0], nlohmann::json::parse(R"({"number": 1, "name": "Tom & Jerry",
        "duration": "01:47:32:12", "chapters": 3, "streams": 5, "clips": [
        {"evo": "L0_mainMovie.EVO", "begin": "00:00:00:00", "end": "01:00:00:00"},
        {"evo": "L1_mainMovie.EVO", "begin": "01:00:00:00", "end": "01:47:32:00"},
        {"evo": "black.EVO", "begin": "01:47:32:00", "end": "01:47:32:12"}]})"));
    EXPECT_EQ(titles[2]["number"], 3);

    // A value that is not an integer names the file, its line and the attribute.
    std::string broken = kRealDiscPlaylist;
    // 15 is the length of titleNumber="1" with its quotes. If the playlist did not contain that
    // text, find would return npos and replace would throw instead of leaving the playlist
    // unchanged.
    broken.replace(broken.find("titleNumber=\"1\""), 15, "titleNumber=\"one\"");
    writeText(disc.root() / "broken.xpl", broken);
    const Result refused = cli({"playlist", (disc.root() / "broken.xpl").string()});
    EXPECT_EQ(refused.status, 1);
    // The comparison stops after "line ", so the line number itself is left open and the playlist
    // can gain lines without breaking the test.
    EXPECT_NE(refused.err.find("'one' is not a valid integer value: \"" +
                               (disc.root() / "broken.xpl").string() + "\", line "),
              std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("attribute titleNumber"), std::string::npos) << refused.err;

    // No EVO file needed; the tree as the window shows it, the exports decoded.
    const Result shown =
        cli({"playlist", xpl, "--title", "1", "--chapters", "c.txt", "--chapter-format", "ogm"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The two advanced subtitles appear in the tree but get no box. In the exported chapters,
    // 01:47:31:57 is 6451 x 60 + 57 = 387,117 counts; times 1001/60000 that is 6,458.40195 s,
    // written as 01:47:38.402 after rounding to milliseconds. The tree keeps the timecodes as they
    // are.
    EXPECT_EQ(lines(shown.out), (std::vector<std::string>{"Info",
                                                          "  Title: Tom &amp; Jerry's Disc",
                                                          "  Name: Tom &amp; Jerry",
                                                          "  Duration: 01:47:32:12",
                                                          "Video",
                                                          "  .stream.0",
                                                          "Audio",
                                                          "  .stream.00.English",
                                                          "Subtitle",
                                                          "  2bitRLE.stream.00.English",
                                                          "  Advanced subtitle, track 1",
                                                          "  Advanced subtitle, track 2",
                                                          "Chapter",
                                                          "  00:00:00:00: Opening",
                                                          "  01:00:00:00: Cat &amp; Mouse &#x263A;",
                                                          "  01:47:31:57: End",
                                                          "Boxes:",
                                                          "  v0 .stream.0",
                                                          "  a00 .stream.00.English",
                                                          "  s00 2bitRLE.stream.00.English"}));
    // 60fps counts of 1001/60000 s: 216,000 of them are 3,603.6 s, 387,117 are 6,458.4015 s.
    EXPECT_EQ(test::readWholeFile(disc.root() / "c.txt"), "CHAPTER01=00:00:00.000\n"
                                                          "CHAPTER01NAME=Opening\n"
                                                          "CHAPTER02=01:00:03.600\n"
                                                          "CHAPTER02NAME=Cat & Mouse \xE2\x98\xBA\n"
                                                          "CHAPTER03=01:47:38.402\n"
                                                          "CHAPTER03NAME=End\n");
    // The same title as JSON has its names decoded, unlike the text form: "&amp;" becomes "&" and
    // "&#x263A;" the three UTF-8 bytes E2 98 BA.
    const Result shownJson = cli({"playlist", xpl, "--title", "1", "--json"});
    ASSERT_EQ(shownJson.status, 0) << shownJson.err;
    const auto tree = nlohmann::json::parse(shownJson.out);
    EXPECT_EQ(tree["title"], "Tom & Jerry's Disc");
    EXPECT_EQ(tree["tree"][4]["children"][1], "01:00:00:00: Cat & Mouse \xE2\x98\xBA");

    // A number the playlist does not have is a failure of the run and gives status 1. The two
    // calls after it give 2, because their options do not go together: --title with --evo, and
    // --chapters without a title.
    const Result missing = cli({"playlist", xpl, "--title", "9"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "quorvel-cli: the playlist has no title 9" + std::string(kLineEnd));
    EXPECT_EQ(cli({"playlist", xpl, "--title", "1", "--evo", "x.EVO"}).status, 2);
    EXPECT_EQ(cli({"playlist", xpl, "--chapters", "c.xml"}).status, 2);
}

// A label too long for a file name: the job writes every stream under a name cut to 255
// bytes between two characters, and the label itself stays whole.
TEST_F(CliTest, ALabelLongerThanAFileNameIsCutInTheNameOnly) {
    const Muxer mux = makeFeature(14, 60);
    disc.write(disc.evo("FEATURE_1.EVO"), mux);
    // 240 bytes: the most a description's value can hold, 255 bytes after its name, in
    // whole characters.
    std::string ying;
    // 80 characters of three bytes make the 240 bytes, so a cut at an arbitrary byte would usually
    // split a character.
    for (int i = 0; i < 80; ++i) {
        ying += "\xE6\x98\xA0"; // 映, three bytes
    }
    std::string playlist = kTwoTitlePlaylist;
    const std::string english = "description=\"English\"";
    // Puts the long label in place of "English", which the playlist gives to the stream in box
    // a02.
    playlist.replace(playlist.find(english), english.size(), "description=\"" + ying + "\"");
    writeText(disc.playlist(), playlist);
    const Result result = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o",
                               disc.out().string(), "--playlist", disc.playlist().string()});
    ASSERT_EQ(result.status, 0) << result.err;

    // 255 bytes less "FEATURE_1.DD+.6ch.stream.02." (28) and ".mpa" (4) leave 223: 74
    // whole characters of three bytes.
    const std::string cut = "FEATURE_1.DD+.6ch.stream.02." + ying.substr(0, 74 * 3) + ".mpa";
    // The 74 characters take 222 of the 223 bytes, so the name is 254 bytes long: the byte left
    // over cannot hold another character. The content must be complete in spite of the shortened
    // name.
    EXPECT_EQ(readFile(disc.out() / utf8Path(cut)), mux.expect().output({SlotKind::Audio, 2}));
    // Counts the entries in the folder: the four streams the playlist names, so the long label has
    // not cost any of them its file.
    EXPECT_EQ(std::distance(fs::directory_iterator(disc.out()), fs::directory_iterator()), 4);

    const Result shown =
        cli({"playlist", disc.playlist().string(), "--evo", disc.evo("FEATURE_1.EVO").string()});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const auto printed = lines(shown.out);
    EXPECT_NE(std::find(printed.begin(), printed.end(), "  a02 DD+.6ch.stream.02." + ying),
              printed.end());
}

// Runs the whole path on real encoded streams: one program builds a two-part disc with a playlist,
// then quorvel-cli scans and demuxes it.
TEST_F(CliTest, TheSampleDiscDemuxesUnderItsPlaylistLabels) {
    // This must succeed before the rest makes sense, because the EVO and playlist paths below
    // point into the folder it creates. Its capture files have the names that cli() uses, so later
    // calls write to them again.
    const Result made = test::runProcess(
        kSampleDisc, {(disc.root() / "sample").string(), "--streams", kSampleStreams.string()},
        disc.root(), disc.root() / "stdout.txt", disc.root() / "stderr.txt");
    ASSERT_EQ(made.status, 0) << made.err;
    const fs::path sample = disc.root() / "sample";
    const std::string evo = (sample / "HVDVD_TS" / "FEATURE_1.EVO").string();
    const std::string xpl = (sample / "ADV_OBJ" / "VPLST000.XPL").string();

    const Result scan = cli({"scan", evo});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const auto scanned = lines(scan.out);
    // Without a playlist the scan uses the plain caption. The demux below has the playlist and
    // names the same box "LPCM.2ch.stream.03.German".
    EXPECT_NE(std::find(scanned.begin(), scanned.end(), "a03 LPCM.stream.03"), scanned.end());

    const Result result = cli({"demux", evo, "--playlist", xpl, "-o", disc.out().string()});
    ASSERT_EQ(result.status, 0) << result.err;
    const std::vector<std::string> expected{
        "FEATURE_1_2.8bitRLE.stream.00.English.sup",
        "FEATURE_1_2.8bitRLE.stream.01.French.sup",
        "FEATURE_1_2.DD+.6ch.stream.00.English.mpa",
        "FEATURE_1_2.DD.2ch.stream.01.English Commentary.mpa",
        "FEATURE_1_2.DTS-HD.6ch.stream.02.French.mpa",
        "FEATURE_1_2.LPCM.2ch.stream.03.German.mpa",
        "FEATURE_1_2.MLP.6ch.stream.04.Japanese.mpa",
        "FEATURE_1_2.MPEG-2.stream.0.mpv",
    };
    EXPECT_EQ(disc.outputs(), expected);
    // The LPCM and subpicture files are not compared with an encoded source below, so for them
    // this check for content is the one made.
    for (const std::string& name : expected) {
        EXPECT_GT(fs::file_size(disc.out() / name), 0u) << name;
    }
    // Across both files, each compressed stream comes back as ffmpeg encoded it.
    const std::vector<std::pair<std::string, std::string>> encoded{
        {"FEATURE_1_2.MPEG-2.stream.0.mpv", "video.m2v"},
        {"FEATURE_1_2.DD+.6ch.stream.00.English.mpa", "audio.eac3"},
        {"FEATURE_1_2.DD.2ch.stream.01.English Commentary.mpa", "audio.ac3"},
        {"FEATURE_1_2.DTS-HD.6ch.stream.02.French.mpa", "audio.dts"},
        {"FEATURE_1_2.MLP.6ch.stream.04.Japanese.mpa", "audio.thd"},
    };
    for (const auto& [output, file] : encoded) {
        // Comparing inside EXPECT_TRUE keeps a failure readable: it prints the message with the
        // two names instead of both binary contents.
        EXPECT_TRUE(test::readWholeFile(disc.out() / output) ==
                    test::readWholeFile(kSampleStreams / file))
            << output << " is not ffmpeg's " << file;
    }
}

// Status 1 stands for a run that failed and 2 for a command line that was refused. The last part
// makes a write fail in the middle of a job, by different means on each platform.
TEST_F(CliTest, ExitStatusesTellFailuresFromUsageErrors) {
    const Result missing = cli({"scan", (disc.root() / "NONE.EVO").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("NONE.EVO"), std::string::npos);

    EXPECT_EQ(cli({"scan"}).status, 2);
    // No step creates x.EVO, yet the status is 2 and not 1: the options are judged before the file
    // is opened. The same holds for the box below.
    EXPECT_EQ(cli({"demux", "x.EVO", "--bogus"}).status, 2);
    // a16 is refused as a box name, which is a usage error, unlike a09 in the earlier test: that
    // is a valid box that merely turned out to be empty.
    const Result badBox = cli({"demux", "x.EVO", "--streams", "a16"});
    EXPECT_EQ(badBox.status, 2);
    EXPECT_NE(badBox.err.find("a16"), std::string::npos);
    EXPECT_EQ(cli({"--version"}).out,
              std::string("quorvel-cli ") + kVersion + std::string(kLineEnd));

    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(14, 400));
#ifdef _WIN32
    // Windows has no file-size limit: each output is a pipe that nothing reads.
    const test::RefusingOutputs refusing(
        {"FEATURE_1.MPEG-2.stream.0.mpv", "FEATURE_1.VC-1.stream.1.mpv",
         "FEATURE_1.DD.stream.00.mpa", "FEATURE_1.DTSHD.stream.01.mpa",
         "FEATURE_1.DD+.stream.02.mpa", "FEATURE_1.LPCM.stream.03.mpa",
         "FEATURE_1.MLP.stream.04.mpa", "FEATURE_1.Subpicture.00.sup",
         "FEATURE_1.Subpicture.01.sup"});
    const Result full = cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", refusing.folder()});
    const std::string outputs = refusing.folder() + "\\";
    // The write fails once the reader has left, or while it leaves.
    const std::vector<std::string> reasons = {test::systemReasonText(ERROR_NO_DATA),
                                              test::systemReasonText(ERROR_BROKEN_PIPE)};
#else
    // A file-size limit makes the writes fail as a full disk would.
    const Result full =
        cli({"demux", disc.evo("FEATURE_1.EVO").string(), "-o", disc.out().string()},
            "trap '' XFSZ; ulimit -f 8;");
    const std::string outputs = disc.out().string() + "/";
    // The shell text in front of the command ignores SIGXFSZ. Without that, the signal would end
    // the process at the limit; with it, the write returns an error whose system text is "File too
    // large".
    const std::vector<std::string> reasons = {"File too large"};
#endif
    EXPECT_EQ(full.status, 1);
    // The window's text, then which output failed and why, as one line.
    const std::string named = "Stream write error: \"" + outputs + "FEATURE_1.";
    // The comparison stops at "FEATURE_1." because it is left open which of the outputs fails
    // first.
    EXPECT_EQ(full.err.substr(0, named.size()), named) << full.err;
    EXPECT_TRUE(std::any_of(reasons.begin(), reasons.end(), [&](const std::string& reason) {
        return full.err.ends_with("\": " + reason + std::string(kLineEnd));
    })) << full.err;
    // Exactly one newline, together with the line end checked above, means that the reason is on
    // the same line as the output's name and that no second error follows.
    EXPECT_EQ(std::count(full.err.begin(), full.err.end(), '\n'), 1);
    EXPECT_EQ(full.out.find("Done."), std::string::npos);
}

// The runs cover text, JSON, the version, a failed run and a usage error, so both output streams
// are checked.
TEST_F(CliTest, LinesEndAsTheSystemsTextFilesDo) {
    disc.write(disc.evo("FEATURE_1.EVO"), makeFeature(5, 40));
    const std::vector<std::vector<std::string>> runs = {
        {"scan", disc.evo("FEATURE_1.EVO").string()},
        {"scan", "--json", disc.evo("FEATURE_1.EVO").string()},
        {"--version"},
        {"scan", (disc.root() / "NONE.EVO").string()},
        {"scan"},
    };
    for (const auto& args : runs) {
        // Adds the run's last argument to any failure message, since the checks in the loop are
        // shared by all five runs.
        SCOPED_TRACE(args.back());
        const Result result = cli(args);
        for (const std::string& text : {result.out, result.err}) {
            const auto newlines = std::count(text.begin(), text.end(), '\n');
            const auto returns = std::count(text.begin(), text.end(), '\r');
            std::ptrdiff_t lineEnds = 0;
            for (std::size_t at = text.find(kLineEnd); at != std::string::npos;
                 at = text.find(kLineEnd, at + kLineEnd.size())) {
                ++lineEnds;
            }
            // Equal counts mean that each newline belongs to a full line end. Where that is
            // "\r\n", a bare "\n" would raise `newlines` alone.
            EXPECT_EQ(lineEnds, newlines) << text;
            // Catches what the count above misses: "\r\r\n" holds one line end and one newline,
            // but two carriage returns. With a one-character line end no carriage return may
            // appear at all.
            EXPECT_EQ(returns, kLineEnd.size() == 2 ? newlines : 0) << text;
            EXPECT_TRUE(text.empty() || text.ends_with(kLineEnd)) << text;
        }
        // Empty text would pass the checks above, so each run must have printed something on at
        // least one of the two streams.
        EXPECT_FALSE(result.out.empty() && result.err.empty());
    }
}

// The names mix accented Latin letters with Chinese characters, so a loss in the arguments, in
// opening the files or in the printed lines would show up.
TEST_F(CliTest, PathsWithLettersBeyondAsciiReachTheFilesAndTheLines) {
    // The bytes are UTF-8, and utf8Path turns them into a path. A hex escape goes on as long as
    // hex digits follow, so a letter from a to f right after one would need the literal to be
    // split.
    const fs::path folder = disc.root() / utf8Path("\xC3\x89t\xC3\xA9 \xE6\x98\xA0\xE7\x94\xBB");
    const fs::path out = folder / utf8Path("Sortie \xC3\xB6");
    fs::create_directories(folder / "HVDVD_TS");
    fs::create_directories(out);
    const std::string name = "Film_\xC3\xA9t\xC3\xA9_1";
    const fs::path evo = folder / "HVDVD_TS" / utf8Path(name + ".EVO");
    const Muxer mux = makeFeature(6, 60);
    // Written directly, as the file lies in a folder of the test's own and not where `disc.evo()`
    // points.
    test::writeWholeFile(evo, std::string(mux.bytes().begin(), mux.bytes().end()));

    const Result scan = cli({"scan", evo.string()});
    ASSERT_EQ(scan.status, 0) << scan.err;
    const auto scanned = lines(scan.out);
    ASSERT_FALSE(scanned.empty());
    // The line shows the file name without its folder, byte for byte as UTF-8.
    EXPECT_EQ(scanned[0], "Opening file " + name + ".EVO");

    const Result demux = cli({"demux", evo.string(), "-o", out.string(), "--streams", "a00,s01"});
    ASSERT_EQ(demux.status, 0) << demux.err;
    const std::string audio = name + ".DD.stream.00.mpa";
    EXPECT_EQ(readFile(out / utf8Path(audio)), mux.expect().output({SlotKind::Audio, 0}));
    EXPECT_EQ(readFile(out / utf8Path(name + ".Subpicture.01.sup")),
              mux.expect().output({SlotKind::Subpicture, 1}));
    const auto printed = lines(demux.out);
    // Here the full path is printed, so the folder's letters have to survive as well as the
    // file's.
    EXPECT_NE(
        std::find(printed.begin(), printed.end(), "Creating " + (out / utf8Path(audio)).string()),
        printed.end());
}

} // namespace
} // namespace quorvel::testmux
