// The film of two-clip titles: every audio frame and every subtitle plays at its source time
// relative to its clip's picture, as ffprobe reads both the EVO files and the film; and a
// program cut in two in the middle of an audio frame gives the same film as when whole.
#include "tests/support/ElementaryStreams.h"
#include "tests/support/MediaTools.h"
#include "tests/support/SubpictureUnits.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

const fs::path kCli = fs::absolute(QUORVEL_CLI_PATH);

// 25 pictures a second, on the 90 kHz clock.
constexpr double kPicture = 0.04;

// One clip: its picture's and its tone's lengths, the tone's offset to the picture and the
// whole clip's place on the clock (-output_ts_offset). Each clip's AC-3 has a bit rate of
// its own, so the film's frames tell by their size which clip they come from.
struct ClipMaking {
    double video;
    double audio;
    double audioOffset;
    double clockOffset;
};

struct Packet {
    std::string kind; // "video", "audio" or "subtitle"
    double pts;
    int size;
};

std::vector<Packet> probePackets(const fs::path& file) {
    const test::ToolRun run =
        test::runTool({"ffprobe", "-v", "error", "-show_entries", "packet=codec_type,pts_time,size",
                       "-of", "csv=p=0", file.string()},
                      file.parent_path());
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<Packet> packets;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string kind, pts, size;
        std::getline(fields, kind, ',');
        std::getline(fields, pts, ',');
        std::getline(fields, size, ',');
        if (!pts.empty() && pts != "N/A") {
            packets.push_back({kind, std::stod(pts), std::stoi(size)});
        }
    }
    return packets;
}

std::string playlist() {
    const auto clip = [](const std::string& map, const std::string& begin) {
        return R"(      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/)" + map +
               R"(" titleTimeBegin=")" + begin +
               R"(" titleTimeEnd="00:00:06:00" clipTimeBegin="00:00:00:00">
        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="1" mediaAttr="1" description="English"/>
      </PrimaryAudioVideoClip>
)";
    };
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist xmlns="http://www.dvdforum.org/2005/HDDVDVideo/Playlist" majorVersion="1" minorVersion="0" displayName="Seams">
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="MPEG-2"/>
    <AudioAttributeItem index="1" codec="DD" channels="1"/>
  </MediaAttributeList>
  <TitleSet timeBase="60fps">
    <Title titleNumber="1" id="Feature" displayName="Feature" titleDuration="00:00:06:00">
)" + clip("L0_x.MAP", "00:00:00:00") +
           clip("L1_x.MAP", "00:00:03:00") + R"(    </Title>
  </TitleSet>
</Playlist>
)";
}

class SeamFilmTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORVEL_REQUIRE_TOOL("ffmpeg");
        QUORVEL_REQUIRE_TOOL("ffprobe");
        QUORVEL_REQUIRE_TOOL("mkvmerge");
        fs::create_directories(disc() / "HVDVD_TS");
        fs::create_directories(disc() / "ADV_OBJ");
    }
    fs::path disc() const { return folder.path() / "disc"; }

    // `gop` is the GOP length: 1 makes every picture large enough for packets of its own,
    // whose PTS then count each one.
    void makeClip(const fs::path& file, const ClipMaking& clip, const std::string& bitRate,
                  const std::string& gop = "12") {
        test::mustRunTool(
            test::ffmpegWords({"-f",
                               "lavfi",
                               "-i",
                               "testsrc=size=320x240:rate=25:duration=" + text(clip.video),
                               "-itsoffset",
                               text(clip.audioOffset),
                               "-f",
                               "lavfi",
                               "-i",
                               "sine=frequency=440:sample_rate=48000:duration=" + text(clip.audio),
                               "-c:v",
                               "mpeg2video",
                               "-g",
                               gop,
                               "-b:v",
                               "4M",
                               "-c:a",
                               "ac3",
                               "-b:a",
                               bitRate,
                               "-output_ts_offset",
                               text(clip.clockOffset),
                               "-f",
                               "vob",
                               file.string()}),
            folder.path());
    }

    fs::path film(const std::vector<std::string>& source) {
        const fs::path out = folder.path() / ("film-" + std::to_string(++films) + ".mkv");
        std::vector<std::string> words{kCli.string(), "film"};
        words.insert(words.end(), source.begin(), source.end());
        words.insert(words.end(), {"-o", out.string()});
        const test::ToolRun run = test::runTool(words, folder.path());
        EXPECT_EQ(run.status, 0) << run.err;
        lastErr = run.err;
        lastOut = run.out;
        return out;
    }

    static std::string text(double seconds) {
        std::ostringstream out;
        out << seconds;
        return out.str();
    }

    test::TempFolder folder;
    int films = 0;
    std::string lastErr;
    std::string lastOut;
};

// The AC-3 frame sizes of the two bit rates at 48 kHz.
constexpr int kFirstClipFrame = 768;  // 192 kb/s
constexpr int kSecondClipFrame = 384; // 96 kb/s

TEST_F(SeamFilmTest, EveryAudioFrameOfEitherClipPlaysAtItsSourceTimeOnItsClipsPicture) {
    const struct {
        const char* name;
        ClipMaking first;
        ClipMaking second;
    } cases[] = {
        {"audio ending early", {3, 2.5, 0, 0}, {3, 3, 0, 0}},
        {"audio starting late", {3, 2.7, 0.3, 0}, {3, 2.8, 0.2, 0}},
        {"audio starting before its video", {3, 3, 0, 0}, {3, 3.2, -0.2, 0}},
        {"audio running past its video", {3, 3.3, 0, 0}, {3, 3, 0, 0}},
        {"PTS continuing", {3, 2.5, 0, 0}, {3, 3.3, 0, 3}},
    };
    std::ofstream(disc() / "ADV_OBJ" / "VPLST000.XPL", std::ios::binary) << playlist();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path first = disc() / "HVDVD_TS" / "L0_x.EVO";
        const fs::path second = disc() / "HVDVD_TS" / "L1_x.EVO";
        makeClip(first, c.first, "192k");
        makeClip(second, c.second, "96k");

        // Source times from ffprobe: each frame's distance to its clip's first picture, the
        // second clip's picture starting where the first's last picture ends.
        struct Expected {
            double time;
            int size;
            bool found = false;
        };
        std::vector<Expected> expected;
        double clipStart = 0;
        double secondStart = 0;
        for (const auto& [clip, size] :
             {std::pair{first, kFirstClipFrame}, std::pair{second, kSecondClipFrame}}) {
            const std::vector<Packet> packets = probePackets(clip);
            double videoFirst = 1e9;
            double videoLast = -1e9;
            for (const Packet& packet : packets) {
                if (packet.kind == "video") {
                    videoFirst = std::min(videoFirst, packet.pts);
                    videoLast = std::max(videoLast, packet.pts);
                }
            }
            for (const Packet& packet : packets) {
                if (packet.kind == "audio") {
                    expected.push_back({clipStart + packet.pts - videoFirst, size});
                }
            }
            clipStart += videoLast + kPicture - videoFirst;
            if (size == kFirstClipFrame) {
                secondStart = clipStart;
            }
        }
        double secondAudioStart = 1e9;
        for (const Expected& e : expected) {
            if (e.size == kSecondClipFrame) {
                secondAudioStart = std::min(secondAudioStart, e.time);
            }
        }

        const fs::path made = film({disc().string(), "--title", "1"});
        const std::vector<Packet> filmed = probePackets(made);
        int secondVideo = 0;
        for (const Packet& packet : filmed) {
            if (packet.kind == "video") {
                // The second clip's first picture is the 76th.
                secondVideo += std::abs(packet.pts - secondStart) < 0.002 ? 1 : 0;
                continue;
            }
            ASSERT_TRUE(packet.size == kFirstClipFrame || packet.size == kSecondClipFrame)
                << packet.size;
            Expected* nearest = nullptr;
            for (Expected& e : expected) {
                if (e.size == packet.size && !e.found &&
                    (nearest == nullptr ||
                     std::abs(e.time - packet.pts) < std::abs(nearest->time - packet.pts))) {
                    nearest = &e;
                }
            }
            ASSERT_NE(nearest, nullptr) << "a frame too many at " << packet.pts;
            EXPECT_NEAR(packet.pts, nearest->time, 0.002) << "size " << packet.size;
            nearest->found = true;
        }
        EXPECT_EQ(secondVideo, 1) << "the second clip's picture starts at " << secondStart;
        // Left out: only frames before the film's start, and the first clip's frames that
        // the second clip's audio overlaps (cut where a packet's first frame starts).
        for (const Expected& e : expected) {
            if (!e.found) {
                EXPECT_TRUE(e.time < 0 ||
                            (e.size == kFirstClipFrame && e.time > secondAudioStart - 0.2))
                    << "lost: the frame at " << e.time << " of size " << e.size;
            }
        }
        EXPECT_NE(lastOut.find("seam 1 (L0_x.EVO \u2192 L1_x.EVO): a00 "), std::string::npos)
            << lastOut;
    }
}

TEST_F(SeamFilmTest, AProgramCutInTheMiddleOfAnAudioFrameMakesTheSameFilmAsWhole) {
    const fs::path whole = folder.path() / "whole" / "MAIN.EVO";
    fs::create_directories(whole.parent_path());
    makeClip(whole, {6, 6, 0, 0}, "192k", "1");
    std::ifstream in(whole, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                  std::istreambuf_iterator<char>()};
    // A layer break: the first pack past the middle whose video packet holds a sequence
    // header (the picture before it ends in that packet), while the next audio packet starts
    // inside an AC-3 frame (its first-unit pointer is past its first byte).
    const auto at = [&bytes](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    std::size_t cut = 0;
    for (std::size_t pack = bytes.size() / 2 / 2048 * 2048; pack + 2048 < bytes.size() && cut == 0;
         pack += 2048) {
        const std::size_t pes = pack + 14;
        if (at(pes + 3) != 0xE0) {
            continue;
        }
        const std::size_t payload = pes + 9 + at(pes + 8);
        bool opens = false;
        for (std::size_t b = payload; b + 3 < pack + 2048 && !opens; ++b) {
            opens = at(b) == 0 && at(b + 1) == 0 && at(b + 2) == 1 && at(b + 3) == 0xB3;
        }
        if (!opens) {
            continue;
        }
        for (std::size_t next = pack + 2048; next + 2048 < bytes.size(); next += 2048) {
            const std::size_t p = next + 14;
            if (at(p + 3) == 0xBD) {
                const std::size_t sub = p + 9 + at(p + 8);
                cut = (at(sub + 2) << 8 | at(sub + 3)) > 1 ? pack : 0;
                break;
            }
        }
    }
    ASSERT_NE(cut, 0u) << "no pack opens a sequence header with an audio frame cut after it";
    std::ofstream(disc() / "HVDVD_TS" / "FEATURE_1.EVO", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(cut));
    std::ofstream(disc() / "HVDVD_TS" / "FEATURE_2.EVO", std::ios::binary)
        .write(bytes.data() + cut, static_cast<std::streamsize>(bytes.size() - cut));

    const std::vector<Packet> once = probePackets(film({whole.string()}));
    const std::vector<Packet> cutFilm =
        probePackets(film({(disc() / "HVDVD_TS" / "FEATURE_1.EVO").string()}));
    ASSERT_EQ(cutFilm.size(), once.size());
    for (std::size_t i = 0; i < once.size(); ++i) {
        EXPECT_EQ(cutFilm[i].kind, once[i].kind) << i;
        EXPECT_EQ(cutFilm[i].size, once[i].size) << i;
        EXPECT_NEAR(cutFilm[i].pts, once[i].pts, 0.0005) << i;
    }
    EXPECT_NE(lastOut.find("seam 1 (FEATURE_1.EVO \u2192 FEATURE_2.EVO): a00 +0 ms"),
              std::string::npos)
        << lastOut;
}

// Two clips of the sample video with subpicture units, the second clip's PTS starting over
// below the first's: in the film, and in the PGS file of a plain demux, each unit shows at its
// distance to its own clip's first picture, the second clip's picture starting where the
// first's last picture ends.
TEST_F(SeamFilmTest, EverySubtitleOfEitherClipShowsAtItsSourceTimeOnItsClipsPicture) {
    ASSERT_TRUE(testmux::sampleStreamsPresent()) << "the build made no sample streams";
    std::ofstream(disc() / "ADV_OBJ" / "VPLST000.XPL", std::ios::binary)
        << R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist xmlns="http://www.dvdforum.org/2005/HDDVDVideo/Playlist" majorVersion="1" minorVersion="0" displayName="Seams">
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="MPEG-2"/>
    <SubpictureAttributeItem index="1" codec="8bitRLE"/>
  </MediaAttributeList>
  <TitleSet timeBase="60fps">
    <Title titleNumber="1" id="Feature" displayName="Feature" titleDuration="00:00:06:00">
      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/L0_s.MAP" titleTimeBegin="00:00:00:00" titleTimeEnd="00:00:03:00" clipTimeBegin="00:00:00:00">
        <Video track="1" mediaAttr="1"/>
        <Subtitle track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
      </PrimaryAudioVideoClip>
      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/L1_s.MAP" titleTimeBegin="00:00:03:00" titleTimeEnd="00:00:06:00" clipTimeBegin="00:00:00:00">
        <Video track="1" mediaAttr="1"/>
        <Subtitle track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>
      </PrimaryAudioVideoClip>
    </Title>
  </TitleSet>
</Playlist>
)";
    // Each unit is shown for this many 1024-tick steps.
    constexpr std::uint16_t kStopDelay = 40;
    const struct {
        const char* file;
        std::uint64_t videoStart;
        std::vector<double> units; // seconds after the clip's first picture
    } clips[] = {{"L0_s.EVO", 90000, {0.5, 2.0}}, {"L1_s.EVO", 20000, {0.25, 1.5, 2.4}}};
    std::vector<double> expected;
    double clipStart = 0;
    double secondStart = 0;
    for (const auto& clip : clips) {
        const fs::path file = disc() / "HVDVD_TS" / clip.file;
        testmux::Muxer mux(1, testmux::Muxer::Recording::BytesOnly);
        testmux::PackInterleaver video(
            mux,
            {testmux::loadElementaryStream(testmux::sampleStreamFolder(), testmux::Codec::Mpeg2, 0,
                                           clip.videoStart)},
            1, 0);
        for (const double second : clip.units) {
            const auto pts = clip.videoStart + static_cast<std::uint64_t>(second * 90000);
            video.writeUntil(pts);
            testmux::SpuPicture picture = testmux::patternPicture(7, 100, 100, 64, 16);
            picture.stopDelay = kStopDelay;
            testmux::muxSpu(mux, 0x20, testmux::spuBytes(picture), pts, 2000);
        }
        video.writeUntil();
        testmux::writeFile(file.string(), mux.bytes());

        // Source times from ffprobe: each unit shown at its distance to its clip's first
        // picture and cleared after its stop delay; the clip lasts as many pictures as ffprobe
        // finds, the last of which carry no PTS when their packet gave it to the one before.
        const test::ToolRun probe =
            test::runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                           "packet=pts_time", "-of", "csv=p=0", file.string()},
                          folder.path());
        ASSERT_EQ(probe.status, 0) << probe.err;
        std::vector<std::pair<std::size_t, double>> timed; // picture number, PTS
        std::size_t pictures = 0;
        std::istringstream lines(probe.out);
        for (std::string line; std::getline(lines, line); ++pictures) {
            if (line.rfind("N/A", 0) != 0) {
                timed.emplace_back(pictures, std::stod(line));
            }
        }
        ASSERT_GE(timed.size(), 2u);
        const double videoFirst = timed.front().second;
        const double frame = (timed.back().second - videoFirst) /
                             static_cast<double>(timed.back().first - timed.front().first);
        std::size_t units = 0;
        for (const Packet& packet : probePackets(file)) {
            if (packet.kind == "subtitle") {
                const double shown = clipStart + packet.pts - videoFirst;
                expected.push_back(shown);
                expected.push_back(shown + kStopDelay * 1024 / 90000.0);
                ++units;
            }
        }
        ASSERT_EQ(units, clip.units.size()) << clip.file;
        clipStart += static_cast<double>(pictures) * frame;
        if (secondStart == 0) {
            secondStart = clipStart;
        }
    }

    // A display set's time: a PGS file's segments each count as a packet of its own.
    const auto subtitleTimes = [](const std::vector<Packet>& packets) {
        std::vector<double> times;
        for (const Packet& packet : packets) {
            if (packet.kind == "subtitle" && (times.empty() || times.back() != packet.pts)) {
                times.push_back(packet.pts);
            }
        }
        return times;
    };
    const std::vector<Packet> filmed = probePackets(film({disc().string(), "--title", "1"}));
    const std::vector<double> filmTimes = subtitleTimes(filmed);
    ASSERT_EQ(filmTimes.size(), expected.size()) << ::testing::PrintToString(filmTimes);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(filmTimes[i], expected[i], 0.0015) << i; // Matroska counts milliseconds
    }
    // Both clips hold the same video: the first picture of each, found by its size, plays
    // at the film's start and where the first clip's pictures end.
    std::vector<double> clipFirsts;
    for (const Packet& packet : filmed) {
        if (packet.kind == "video" && packet.size == filmed.front().size) {
            clipFirsts.push_back(packet.pts);
        }
    }
    ASSERT_EQ(filmed.front().kind, "video");
    ASSERT_EQ(clipFirsts.size(), 2u) << ::testing::PrintToString(clipFirsts);
    EXPECT_NEAR(clipFirsts[0], 0.0, 0.0005);
    EXPECT_NEAR(clipFirsts[1], secondStart, 0.0015);

    // The plain demux's one PGS file lines up the same way with its joined video.
    const test::ToolRun demux = test::runTool(
        {kCli.string(), "demux", "--playlist", (disc() / "ADV_OBJ" / "VPLST000.XPL").string(),
         "--title", "1", "--pgs", "-o", (folder.path() / "plain").string()},
        folder.path());
    ASSERT_EQ(demux.status, 0) << demux.err;
    const std::vector<double> plainTimes = subtitleTimes(
        probePackets(folder.path() / "plain" / "Title_1.8bitRLE.stream.00.English.sup"));
    ASSERT_EQ(plainTimes.size(), expected.size()) << ::testing::PrintToString(plainTimes);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(plainTimes[i], expected[i], 0.0005) << i;
    }
}

} // namespace
} // namespace quorvel
