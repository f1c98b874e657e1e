// The test's subpicture units and quorvel-cli demux --pgs against independent readers:
// ffmpeg renders the units from a muxed EVO, and the PGS files made of it, over a black
// picture at the start, middle and end of each subtitle, and both must show what the writer
// meant; ffprobe reads the times. In CI a missing ffmpeg fails the test; elsewhere it skips.
#include "tests/support/MediaTools.h"
#include "tests/support/SubpictureUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace quorvel::testmux;
using quorvel::test::ffmpegWords;
using quorvel::test::mustRunTool;
using quorvel::test::readWholeFile;
using quorvel::test::runTool;

constexpr std::uint64_t kVideoStart = 90000; // one second
constexpr std::uint8_t kSubId = 0x20;
constexpr int kFramesPerSecond = 25;      // 3600 ticks: every time below falls on a frame
constexpr std::uint16_t kStopDelay = 225; // 225 * 1024 ticks = 2.56 s = 64 frames

struct Unit {
    SpuPicture picture;
    int second; // start, in seconds after the video's first PTS
};

std::vector<Unit> units() {
    std::vector<Unit> list{{patternPicture(1, 300, 900, 640, 90), 1},
                           {patternPicture(2, 100, 100, 400, 20), 5},
                           {patternPicture(3, 0, 1000, 1920, 60), 9}};
    list[1].picture.forced = true;
    // Single pixels of narrow colours: its PGS object needs more than one segment.
    std::vector<std::uint8_t>& big = list[2].picture.pixels;
    for (std::size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<std::uint8_t>(1 + (i + i / 1920) % 3);
    }
    for (Unit& unit : list) {
        unit.picture.stopDelay = kStopDelay;
    }
    return list;
}

// The feature in one file with whole units, or in two with units cut into pack-sized
// packets, the last unit cut by the change of file.
void writeFeature(const fs::path& folder, const std::vector<Unit>& list, bool cut) {
    Muxer first(1, Muxer::Recording::BytesOnly);
    Muxer second(2, Muxer::Recording::BytesOnly);
    first.packHeader();
    first.pes({0xE0}, 100, PesOptions().ptsAt(kVideoStart));
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto bytes = spuBytes(list[i].picture);
        const std::uint64_t pts = kVideoStart + static_cast<std::uint64_t>(list[i].second) * 90000;
        if (cut && i + 1 == list.size()) {
            const std::size_t half = bytes.size() / 2;
            muxSpu(first, kSubId, std::span(bytes).first(half), pts, 2000);
            std::vector<std::uint8_t> rest(bytes.begin() + static_cast<std::ptrdiff_t>(half),
                                           bytes.end());
            for (std::size_t done = 0; done < rest.size(); done += 2000) {
                second.packHeader();
                second.pes(
                    {0xBD, kSubId},
                    std::span(rest).subspan(done, std::min<std::size_t>(2000, rest.size() - done)),
                    PesOptions().noTimestamps());
            }
        } else {
            muxSpu(first, kSubId, bytes, pts, cut ? 2000 : 65000);
        }
    }
    fs::create_directories(folder);
    writeFile((folder / "FEATURE_1.EVO").string(), first.bytes());
    if (cut) {
        writeFile((folder / "FEATURE_2.EVO").string(), second.bytes());
    }
}

// RGB of a palette entry as the matrix gives it, over black by its opacity.
std::array<double, 3> shownColour(const SpuColour& c, bool bt709) {
    const double y = (c.Y - 16) * 255.0 / 219.0;
    const double cr = (c.Cr - 128) * 255.0 / 224.0;
    const double cb = (c.Cb - 128) * 255.0 / 224.0;
    const double kr = bt709 ? 1.5748 : 1.402;
    const double gb = bt709 ? 0.1873 : 0.344136;
    const double gr = bt709 ? 0.4681 : 0.714136;
    const double kb = bt709 ? 1.8556 : 1.772;
    const double alpha = (255 - c.contrast) / 255.0;
    const auto channel = [alpha](double v) { return std::clamp(v, 0.0, 255.0) * alpha; };
    return {channel(y + kr * cr), channel(y - gb * cb - gr * cr), channel(y + kb * cb)};
}

// Over one channel level, the rounding of the colour conversion and of the blend.
constexpr double kAllowed = 3.0;

// Renders `input` over black at the given frames (at 25 per second, counted on the input's
// own clock), cropped to the unit's area, as RGB.
std::string render(const fs::path& folder, const std::string& input, const SpuPicture& area,
                   const std::vector<int>& frames,
                   const std::vector<std::string>& decoderOptions = {}) {
    std::string select = "select='";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0) {
            select += '+';
        }
        select += "eq(n\\,";
        select += std::to_string(frames[i]);
        select += ')';
    }
    select += "'";
    std::string filter = "[1:v][0:s]overlay=format=rgb,crop=";
    for (const int value : {area.width, area.height, area.x}) {
        filter += std::to_string(value);
        filter += ':';
    }
    filter += std::to_string(area.y);
    filter += ',';
    filter += select;
    const double seconds = (frames.back() + 1.0) / kFramesPerSecond;
    std::vector<std::string> words{"-copyts", "-canvas_size", "1920x1080"};
    words.insert(words.end(), decoderOptions.begin(), decoderOptions.end());
    words.insert(words.end(), {"-i", input, "-f", "lavfi", "-i",
                               "color=black:s=1920x1080:r=25:d=" + std::to_string(seconds),
                               "-filter_complex", filter, "-fps_mode", "passthrough", "-f",
                               "rawvideo", "-pix_fmt", "rgb24", "frames.rgb"});
    mustRunTool(ffmpegWords(words), folder);
    return readWholeFile(folder / "frames.rgb");
}

// Each rendered frame shows the unit's picture (or nothing), every pixel within kAllowed.
void expectFrames(const std::string& rgb, const SpuPicture& meant, const std::vector<bool>& shows,
                  bool bt709, const std::string& what) {
    const std::size_t frame = static_cast<std::size_t>(meant.width * meant.height) * 3;
    ASSERT_EQ(rgb.size(), frame * shows.size()) << what;
    for (std::size_t f = 0; f < shows.size(); ++f) {
        int wrong = 0;
        for (int y = 0; y < meant.height; ++y) {
            for (int x = 0; x < meant.width; ++x) {
                const std::array<double, 3> expected =
                    shows[f] ? shownColour(meant.palette[meant.at(x, y)], bt709)
                             : std::array<double, 3>{0, 0, 0};
                const std::size_t at =
                    f * frame + static_cast<std::size_t>(y * meant.width + x) * 3;
                for (std::size_t c = 0; c < 3; ++c) {
                    const double got = static_cast<unsigned char>(rgb[at + c]);
                    if (std::abs(got - expected[c]) > kAllowed && wrong++ < 3) {
                        ADD_FAILURE()
                            << what << " frame " << f << " pixel " << x << "," << y << " channel "
                            << c << ": " << got << ", meant " << expected[c];
                    }
                }
            }
        }
        EXPECT_EQ(wrong, 0) << what << " frame " << f;
    }
}

// Frames at the start, middle and end of the unit, and the first after it. The renderer
// takes up a subtitle from the frame after the one at its time; the times themselves are
// checked by reading them.
std::vector<int> sampleFrames(const Unit& unit, int offsetSeconds) {
    const int first = (unit.second + offsetSeconds) * kFramesPerSecond;
    return {first + 1, first + 32, first + 63, first + 64};
}

// "pts=..." and "num_rects=..." of each subtitle ffprobe reads.
std::vector<std::pair<long long, int>> probeSubtitles(const fs::path& folder,
                                                      const std::string& input) {
    const std::string out = mustRunTool({"ffprobe", "-v", "error", "-show_frames", "-show_entries",
                                         "subtitle=pts,num_rects", "-of", "csv=p=0", input},
                                        folder);
    std::vector<std::pair<long long, int>> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t comma = line.find(',');
        if (comma != std::string::npos) {
            found.emplace_back(std::stoll(line.substr(0, comma)),
                               std::stoi(line.substr(comma + 1)));
        }
    }
    return found;
}

class PgsFfmpegTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ffmpeg", "ffprobe"}) {
            QUORVEL_REQUIRE_TOOL(tool)
        }
    }
    quorvel::test::TempFolder folder;
};

TEST_F(PgsFfmpegTest, FfmpegShowsTheTestUnitsAsTheWriterMeantThem) {
    const std::vector<Unit> list = units();
    const fs::path dir = folder.path() / "whole";
    writeFeature(dir, list, false);
    for (const Unit& unit : list) {
        // The EVO keeps the program stream's clock: one second later.
        expectFrames(render(dir, "FEATURE_1.EVO", unit.picture, sampleFrames(unit, 1)),
                     unit.picture, {true, true, true, false}, false, "EVO");
    }
    // Each unit at its PTS (ffprobe gives microseconds), each with its picture.
    const auto found = probeSubtitles(dir, "FEATURE_1.EVO");
    ASSERT_EQ(found.size(), list.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const long long ticks = static_cast<long long>(kVideoStart) + list[i].second * 90000LL;
        EXPECT_EQ(found[i].first, ticks * 100 / 9) << i;
        EXPECT_EQ(found[i].second, 1) << i;
    }
}

TEST_F(PgsFfmpegTest, ThePgsFileShowsTheSamePicturesAtTheUnitsTimes) {
    const std::vector<Unit> list = units();
    const fs::path whole = folder.path() / "whole";
    const fs::path cut = folder.path() / "cut";
    writeFeature(whole, list, false);
    writeFeature(cut, list, true);
    const std::string cli = fs::absolute(QUORVEL_CLI_PATH).string();
    for (const fs::path& dir : {whole, cut}) {
        fs::create_directories(dir / "out");
        mustRunTool({cli, "demux", "FEATURE_1.EVO", "-o", "out", "--pgs"}, dir);
    }
    const std::string sup = "out/FEATURE_1.Subpicture.00.sup";
    ASSERT_TRUE(fs::exists(whole / sup));
    ASSERT_TRUE(fs::exists(cut / "out/FEATURE_1_2.Subpicture.00.sup"));
    EXPECT_TRUE(readWholeFile(whole / sup) ==
                readWholeFile(cut / "out/FEATURE_1_2.Subpicture.00.sup"))
        << "units cut across packs, blocks and the second file give another PGS file";

    EXPECT_EQ(mustRunTool({"ffprobe", "-v", "error", "-show_entries", "stream=codec_name", "-of",
                           "csv=p=0", sup},
                          whole),
              "hdmv_pgs_subtitle\n");
    // Shown at the unit's PTS, cleared at PTS + stop delay, counted from the video's start
    // (ffprobe gives microseconds).
    std::vector<std::pair<long long, int>> expected;
    for (const Unit& unit : list) {
        const long long start = unit.second * 90000LL;
        expected.emplace_back(start, 1);
        expected.emplace_back(start + kStopDelay * 1024LL, 0);
    }
    const auto found = probeSubtitles(whole, sup);
    ASSERT_EQ(found.size(), expected.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_LE(std::llabs(found[i].first * 9 / 100 - expected[i].first), 1) << i;
        EXPECT_EQ(found[i].second, expected[i].second) << i;
    }

    for (const Unit& unit : list) {
        expectFrames(render(whole, sup, unit.picture, sampleFrames(unit, 0)), unit.picture,
                     {true, true, true, false}, true, "PGS");
    }
    // Only the forced unit shows to a reader that shows forced subtitles only.
    for (const Unit& unit : list) {
        const int middle = unit.second * kFramesPerSecond + 32;
        expectFrames(render(whole, sup, unit.picture, {middle}, {"-forced_subs_only", "1"}),
                     unit.picture, {unit.picture.forced}, true, "forced only");
    }
}

// A unit whose control sequences lie outside it is skipped with one warning naming the
// stream, its byte in the EVO and the reason; the units around it are written.
TEST_F(PgsFfmpegTest, ADamagedUnitIsSkippedWithItsWarningAndTheNextIsWritten) {
    const std::vector<Unit> list = units();
    const fs::path dir = folder.path() / "damaged";
    Muxer mux(1, Muxer::Recording::BytesOnly);
    mux.packHeader();
    mux.pes({0xE0}, 100, PesOptions().ptsAt(kVideoStart));
    std::vector<std::uint8_t> damaged;
    for (std::size_t i = 0; i < list.size(); ++i) {
        std::vector<std::uint8_t> bytes = spuBytes(list[i].picture);
        if (i == 1) {
            std::fill(bytes.begin() + 6, bytes.begin() + 10, 0xFF); // the first sequence's offset
            damaged.assign(bytes.begin(), bytes.begin() + 10);
        }
        muxSpu(mux, kSubId, bytes, kVideoStart + static_cast<std::uint64_t>(list[i].second) * 90000,
               2000);
    }
    fs::create_directories(dir / "out");
    writeFile((dir / "FEATURE_1.EVO").string(), mux.bytes());
    const std::string evo = readWholeFile(dir / "FEATURE_1.EVO");
    const std::size_t at = evo.find(std::string(damaged.begin(), damaged.end()));
    ASSERT_NE(at, std::string::npos);

    const quorvel::test::ToolRun run = runTool(
        {fs::absolute(QUORVEL_CLI_PATH).string(), "demux", "FEATURE_1.EVO", "-o", "out", "--pgs"},
        dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string warning = "Warning: Subtitle stream 0: the subpicture unit at byte " +
                                std::to_string(at) +
                                " of FEATURE_1.EVO is skipped: a control sequence offset points "
                                "outside the unit.";
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find(warning), std::string::npos) << said;
    EXPECT_EQ(said.find("Warning:"), said.rfind("Warning:")) << said;

    const auto found = probeSubtitles(dir, "out/FEATURE_1.Subpicture.00.sup");
    ASSERT_EQ(found.size(), 4u);
    EXPECT_LE(std::llabs(found[0].first * 9 / 100 - list[0].second * 90000LL), 1);
    EXPECT_LE(std::llabs(found[2].first * 9 / 100 - list[2].second * 90000LL), 1);
    expectFrames(
        render(dir, "out/FEATURE_1.Subpicture.00.sup", list[2].picture, sampleFrames(list[2], 0)),
        list[2].picture, {true, true, true, false}, true, "after the damaged unit");
}

// DVD-form units (2-bit runs, 16-bit offsets, no palette), rendered by ffmpeg from the EVO
// in the default palette (given to it as its palette) and from the PGS file, must both show
// the writer's picture in the default greys at the units' contrast: the four colour
// indices, the contrast nibbles, both fields (one unit's stored bottom field first), odd
// sizes, full-width lines with runs cut at 255 pixels and runs to the line's end. A unit
// whose field offset points past its end shows in neither, and is skipped with a warning.
TEST_F(PgsFfmpegTest, DvdFormUnitsShowInThePgsFileAsFfmpegShowsThemInTheDefaultPalette) {
    const struct {
        int x, y, width, height;
        std::array<std::uint8_t, 4> colours;
        std::array<std::uint8_t, 4> contrast;
        bool bottomFirst;
        bool damaged;
    } cases[] = {
        {300, 900, 640, 90, {0, 15, 1, 8}, {0, 15, 15, 9}, false, false},
        {101, 77, 333, 37, {3, 12, 7, 0}, {15, 15, 4, 15}, true, false},
        {0, 1000, 1920, 40, {2, 14, 0, 6}, {0, 15, 8, 15}, false, false},
        {50, 50, 120, 30, {0, 15, 1, 8}, {0, 15, 15, 15}, false, true},
    };
    std::vector<Unit> list;
    std::vector<bool> damaged;
    Muxer mux(1, Muxer::Recording::BytesOnly);
    mux.packHeader();
    mux.pes({0xE0}, 100, PesOptions().ptsAt(kVideoStart));
    for (const auto& c : cases) {
        SpuPicture picture = patternPicture(static_cast<std::uint32_t>(list.size() + 20), c.x, c.y,
                                            c.width, c.height);
        for (std::uint8_t& p : picture.pixels) {
            p &= 3;
        }
        picture.colours2 = c.colours;
        picture.contrast2 = c.contrast;
        picture.bottomFieldFirst = c.bottomFirst;
        picture.stopDelay = kStopDelay;
        std::vector<std::uint8_t> bytes = dvdSpuBytes(picture);
        if (c.damaged) {
            // The top field's offset, in the first sequence's 06 command, 4 bytes before its end.
            const std::size_t sequence = static_cast<std::size_t>(bytes[2] << 8 | bytes[3]);
            const std::size_t offsets = sequence + 4 + 1 + 3 + 3 + 7 + 1;
            ASSERT_EQ(bytes[offsets - 1], 0x06);
            bytes[offsets] = 0xFF;
        }
        const int second = 1 + 4 * static_cast<int>(list.size());
        muxSpu(mux, kSubId, bytes, kVideoStart + static_cast<std::uint64_t>(second) * 90000, 2000);
        list.push_back({dvdShownPicture(picture), second});
        damaged.push_back(c.damaged);
    }
    const fs::path dir = folder.path() / "dvd";
    fs::create_directories(dir / "out");
    writeFile((dir / "FEATURE_1.EVO").string(), mux.bytes());

    // The default palette as the README gives it, in ffmpeg's palette option: entry i is the
    // RGB grey 17 i.
    std::string greys;
    for (int i = 0; i < 16; ++i) {
        char entry[8];
        std::snprintf(entry, sizeof entry, "%02x%02x%02x", 17 * i, 17 * i, 17 * i);
        if (i > 0) {
            greys += ',';
        }
        greys += entry;
    }
    const quorvel::test::ToolRun run = runTool(
        {fs::absolute(QUORVEL_CLI_PATH).string(), "demux", "FEATURE_1.EVO", "-o", "out", "--pgs"},
        dir);
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("Warning: Subtitle stream 0: the subpicture unit at byte "),
              std::string::npos)
        << said;
    EXPECT_NE(said.find(" is skipped: a pixel data offset points outside the unit."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("Warning:"), said.rfind("Warning:")) << said;
    const std::string sup = "out/FEATURE_1.Subpicture.00.sup";
    EXPECT_EQ(probeSubtitles(dir, sup).size(), 2 * (list.size() - 1));

    for (std::size_t i = 0; i < list.size(); ++i) {
        const Unit& unit = list[i];
        const std::vector<bool> shows =
            damaged[i] ? std::vector<bool>(4, false) : std::vector<bool>{true, true, true, false};
        const std::string what =
            std::to_string(unit.picture.width) + "x" + std::to_string(unit.picture.height);
        expectFrames(
            render(dir, "FEATURE_1.EVO", unit.picture, sampleFrames(unit, 1), {"-palette", greys}),
            unit.picture, shows, false, "EVO " + what);
        expectFrames(render(dir, sup, unit.picture, sampleFrames(unit, 0)), unit.picture, shows,
                     true, "PGS " + what);
    }
}

} // namespace
