// The film from the option file: mkvmerge takes the PGS files of --pgs with the playlist's
// names and languages, a forced-only track flagged forced, and the subtitles play at the
// units' times beside a real video stream that starts at 0, on a picture of the video's size.
// A film whose one subtitle stream yields nothing is made without it.
#include "tests/support/ElementaryStreams.h"
#include "tests/support/MediaTools.h"
#include "tests/support/SubpictureUnits.h"
#include "tests/support/TestDisc.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace quorvel::testmux {
namespace {

constexpr std::uint64_t kVideoStart = 90000;

// ffprobe's "width,height" line; a stream with side data ends it with one more, empty field.
std::string sizeLine(const std::string& out) {
    std::string line = out.substr(0, out.find('\n'));
    while (!line.empty() && line.back() == ',') {
        line.pop_back();
    }
    return line;
}

const char* const kPlaylist = R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist displayName="Film">
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="MPEG-2"/>
    <SubpictureAttributeItem index="1" codec="8bitRLE"/>
  </MediaAttributeList>
  <TitleSet timeBase="50fps" defaultLanguage="en">
    <Title id="F" displayName="Feature" titleDuration="00:00:04:00">
      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/FEATURE_1.MAP">
        <Video track="1" mediaAttr="1"/>
        <Subtitle track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
        <Subtitle track="2" streamNumber="2" mediaAttr="1" langcode="fr:00" description="Forced"/>
      </PrimaryAudioVideoClip>
    </Title>
  </TitleSet>
</Playlist>
)";

struct Timed {
    double second; // after the video's first PTS
    std::uint8_t id;
    bool forced;
};

// Three units of stream 0x20 and a forced one of 0x21, each shown for 88 * 1024 ticks.
constexpr Timed kUnits[] = {
    {0.5, 0x20, false}, {1.0, 0x21, true}, {1.75, 0x20, false}, {3.0, 0x20, false}};
constexpr std::uint16_t kStopDelay = 88;

// A disc with the test's playlist, and the sample video ready to be interleaved with the
// units: up to each unit's time, each unit in packets of its own, the first with its PTS, as a
// disc carries them.
class PgsFilmTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"ffprobe", "mkvmerge"}) {
            QUORVEL_REQUIRE_TOOL(tool)
        }
        ASSERT_TRUE(sampleStreamsPresent()) << "the build made no sample streams (ffmpeg missing)";
        writeText(disc.playlist(), kPlaylist);
        video = std::make_unique<PackInterleaver>(
            mux,
            std::vector{loadElementaryStream(sampleStreamFolder(), Codec::Mpeg2, 0, kVideoStart)},
            1, 0);
    }

    Disc disc;
    Muxer mux{1, Muxer::Recording::BytesOnly};
    std::unique_ptr<PackInterleaver> video;
};

TEST_F(PgsFilmTest, MkvmergeTakesThePgsTracksWithNamesLanguagesForcedFlagAndTimes) {
    for (const Timed& unit : kUnits) {
        const auto pts = kVideoStart + static_cast<std::uint64_t>(unit.second * 90000);
        video->writeUntil(pts);
        // Inside the sample video's picture, which is smaller than 1920x1080.
        SpuPicture picture = patternPicture(unit.id, 200, 300, 300, 40);
        picture.forced = unit.forced;
        picture.stopDelay = kStopDelay;
        muxSpu(mux, unit.id, spuBytes(picture), pts, 2000);
    }
    video->writeUntil();
    writeFile(disc.evo("FEATURE_1.EVO").string(), mux.bytes());

    const test::ToolRun demux =
        test::runTool({fs::absolute(QUORVEL_CLI_PATH).string(), "demux",
                       disc.evo("FEATURE_1.EVO").string(), "--playlist", disc.playlist().string(),
                       "-o", "out", "--pgs", "--mkvmerge", "film.json", "--mkv-output", "film.mkv"},
                      disc.root());
    ASSERT_EQ(demux.status, 0) << demux.err;
    EXPECT_EQ(demux.err, "");
    // Each PGS file's picture is the video's, as ffprobe reads both.
    const auto pictureSize = [this](const fs::path& file) {
        return sizeLine(test::runTool({"ffprobe", "-v", "error", "-show_entries",
                                       "stream=width,height", "-of", "csv=p=0", file.string()},
                                      disc.root())
                            .out);
    };
    std::string videoSize;
    std::vector<fs::path> subtitles;
    for (const auto& entry : fs::directory_iterator(disc.root() / "out")) {
        if (entry.path().extension() == ".mpv") {
            videoSize = pictureSize(entry.path());
        } else if (entry.path().extension() == ".sup") {
            subtitles.push_back(entry.path());
        }
    }
    EXPECT_NE(videoSize, "1920,1080");
    ASSERT_EQ(subtitles.size(), 2u);
    for (const fs::path& file : subtitles) {
        EXPECT_EQ(pictureSize(file), videoSize) << file.filename().string();
    }

    const test::ToolRun merge = test::runTool({"mkvmerge", "@film.json"}, disc.root());
    ASSERT_LT(merge.status, 2) << merge.out << merge.err;

    const test::ToolRun identify = test::runTool({"mkvmerge", "-J", "film.mkv"}, disc.root());
    ASSERT_EQ(identify.status, 0) << identify.err;
    const auto tracks = nlohmann::json::parse(identify.out)["tracks"];
    ASSERT_EQ(tracks.size(), 3u) << identify.out;
    EXPECT_EQ(tracks[0]["type"], "video");
    const struct {
        const char* label;
        const char* language;
        bool forced;
    } expected[] = {{"English", "eng", false}, {"Forced", "fre", true}};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& track = tracks[i + 1];
        EXPECT_EQ(track["type"], "subtitles");
        EXPECT_EQ(track["codec"], "HDMV PGS");
        const std::string name = track["properties"]["track_name"];
        EXPECT_NE(name.find(expected[i].label), std::string::npos) << name;
        EXPECT_EQ(track["properties"]["language"], expected[i].language);
        EXPECT_EQ(track["properties"]["forced_track"], expected[i].forced) << name;
    }

    // In the film the video starts at 0; each subtitle at its unit's distance from it.
    const auto packetTimes = [this](const char* stream) {
        const std::string probe =
            test::runTool({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                           "packet=pts_time", "-of", "csv=p=0", "film.mkv"},
                          disc.root())
                .out;
        std::vector<double> found;
        std::istringstream lines(probe);
        for (std::string line; std::getline(lines, line);) {
            found.push_back(std::stod(line));
        }
        return found;
    };
    const std::vector<double> videoTimes = packetTimes("v:0");
    ASSERT_FALSE(videoTimes.empty());
    EXPECT_EQ(*std::min_element(videoTimes.begin(), videoTimes.end()), 0.0);
    const std::vector<double> times = packetTimes("s:0");
    const std::string probe = ::testing::PrintToString(times);
    // Shown at 0.5, 1.75 and 3.0 s, each cleared 88 * 1024 ticks later.
    const double shown = kStopDelay * 1024 / 90000.0;
    const std::vector<double> want{0.5, 0.5 + shown, 1.75, 1.75 + shown, 3.0, 3.0 + shown};
    ASSERT_EQ(times.size(), want.size()) << probe;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(times[i], want[i], 0.0015) << i; // Matroska counts milliseconds
    }
}

// Stream 0x20 holds DVD-form units, stream 0x21 only units that cannot be read: the film is
// made with the first as its subtitle track, the second left out with a warning naming it,
// where mkvmerge used to refuse the empty PGS file and with it the whole film.
TEST_F(PgsFilmTest, AFilmWhoseSubtitleStreamYieldsNothingIsMadeWithoutIt) {
    constexpr double kSeconds[] = {0.5, 1.5, 2.5};
    for (const double second : kSeconds) {
        const auto pts = kVideoStart + static_cast<std::uint64_t>(second * 90000);
        video->writeUntil(pts);
        SpuPicture picture = patternPicture(7, 200, 300, 300, 40);
        for (std::uint8_t& p : picture.pixels) {
            p &= 3;
        }
        picture.colours2 = {0, 15, 1, 8};
        picture.contrast2 = {0, 15, 15, 9};
        picture.stopDelay = kStopDelay;
        muxSpu(mux, 0x20, dvdSpuBytes(picture), pts, 2000);
        std::vector<std::uint8_t> unreadable = spuBytes(picture);
        std::fill(unreadable.begin() + 6, unreadable.begin() + 10, 0xFF); // its first sequence
        muxSpu(mux, 0x21, unreadable, pts, 2000);
    }
    video->writeUntil();
    writeFile(disc.evo("FEATURE_1.EVO").string(), mux.bytes());

    const test::ToolRun film = test::runTool(
        {fs::absolute(QUORVEL_CLI_PATH).string(), "film", disc.root().string(), "-o", "film.mkv"},
        disc.root());
    ASSERT_EQ(film.status, 0) << film.out << film.err;
    const std::size_t warning = film.err.find("warning: s01 ");
    ASSERT_NE(warning, std::string::npos) << film.err;
    EXPECT_NE(film.err.find("Forced yields no display set: ", warning), std::string::npos)
        << film.err;
    EXPECT_EQ(film.err.find("s00 "), std::string::npos) << film.err;

    const test::ToolRun identify = test::runTool({"mkvmerge", "-J", "film.mkv"}, disc.root());
    ASSERT_EQ(identify.status, 0) << identify.err;
    const auto tracks = nlohmann::json::parse(identify.out)["tracks"];
    ASSERT_EQ(tracks.size(), 2u) << identify.out;
    EXPECT_EQ(tracks[0]["type"], "video");
    EXPECT_EQ(tracks[1]["codec"], "HDMV PGS");
    const std::string name = tracks[1]["properties"]["track_name"];
    EXPECT_NE(name.find("English"), std::string::npos) << name;
    // Each DVD-form unit shown and cleared.
    const std::string packets =
        test::runTool({"ffprobe", "-v", "error", "-select_streams", "s:0", "-show_entries",
                       "packet=pts_time", "-of", "csv=p=0", "film.mkv"},
                      disc.root())
            .out;
    EXPECT_EQ(std::count(packets.begin(), packets.end(), '\n'), 2 * std::ssize(kSeconds))
        << packets;
}

} // namespace
} // namespace quorvel::testmux
