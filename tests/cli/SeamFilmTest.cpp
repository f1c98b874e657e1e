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
#include <functional>
#include <sstream>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

const fs::path kCli = fs::absolute(QUORVEL_CLI_PATH);

// 25 pictures a second, on the 90 kHz clock.
constexpr double kPicture = 0.04;

// One clip: its picture's and its tone's lengths, the tone's offset to the picture, the
// whole clip's place on the clock (-output_ts_offset) and the B pictures between each two
// others. Each clip's AC-3 has a bit rate of its own, so the film's frames tell by their size
// which clip they come from.
struct ClipMaking {
    double video;
    double audio;
    double audioOffset;
    double clockOffset;
    int bFrames = 0;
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

// Video stream 0 of an EVO file as ffprobe reads it: its first PTS, and how long its pictures
// last: as many as ffprobe finds, the last of which carry no PTS when their packet gave it to
// the one before.
struct ProbedPicture {
    double first = 0;
    double length = 0;
};

ProbedPicture probePicture(const fs::path& file) {
    const test::ToolRun probe =
        test::runTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                       "packet=pts_time", "-of", "csv=p=0", file.string()},
                      file.parent_path());
    EXPECT_EQ(probe.status, 0) << probe.err;
    std::vector<std::pair<std::size_t, double>> timed; // picture number, PTS
    std::size_t pictures = 0;
    std::istringstream lines(probe.out);
    for (std::string line; std::getline(lines, line); ++pictures) {
        if (line.rfind("N/A", 0) != 0) {
            timed.emplace_back(pictures, std::stod(line));
        }
    }
    if (timed.size() < 2) {
        ADD_FAILURE() << "ffprobe found no two timed pictures in " << file;
        return {};
    }
    const double frame = (timed.back().second - timed.front().second) /
                         static_cast<double>(timed.back().first - timed.front().first);
    return {timed.front().second, static_cast<double>(pictures) * frame};
}

// The playlist of a title of two clips, L0_STEM and L1_STEM, three seconds each: the video and
// one stream (`attribute`, the MediaAttributeList's item; `track`, the clips' element for it).
std::string twoClipPlaylist(const std::string& stem, const std::string& attribute,
                            const std::string& track) {
    const auto clip = [&track](const std::string& map, const std::string& begin,
                               const std::string& end) {
        return R"(      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/)" + map +
               R"(" titleTimeBegin=")" + begin + R"(" titleTimeEnd=")" + end +
               R"(" clipTimeBegin="00:00:00:00">
        <Video track="1" mediaAttr="1"/>
        )" + track +
               R"(
      </PrimaryAudioVideoClip>
)";
    };
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist xmlns="http://www.dvdforum.org/2005/HDDVDVideo/Playlist" majorVersion="1" minorVersion="0" displayName="Seams">
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="MPEG-2"/>
    )" + attribute +
           R"(
  </MediaAttributeList>
  <TitleSet timeBase="60fps">
    <Title titleNumber="1" id="Feature" displayName="Feature" titleDuration="00:00:06:00">
)" + clip("L0_" + stem + ".MAP", "00:00:00:00", "00:00:03:00") +
           clip("L1_" + stem + ".MAP", "00:00:03:00", "00:00:06:00") + R"(    </Title>
  </TitleSet>
</Playlist>
)";
}

// The AC-3 clips' playlist.
std::string playlist() {
    return twoClipPlaylist(
        "x", R"(<AudioAttributeItem index="1" codec="DD" channels="1"/>)",
        R"(<Audio track="1" streamNumber="1" mediaAttr="1" description="English"/>)");
}

// A layer break: the first pack past the middle whose video packet holds a sequence header
// (the picture before it ends in that packet), where `audioCut` holds for the sub-stream
// header (its offset) of the next audio packet; 0 when none is found.
std::size_t layerBreak(const std::vector<std::uint8_t>& bytes,
                       const std::function<bool(std::size_t)>& audioCut) {
    for (std::size_t pack = bytes.size() / 2 / 2048 * 2048; pack + 2048 < bytes.size();
         pack += 2048) {
        const std::size_t pes = pack + 14;
        if (bytes[pes + 3] != 0xE0) {
            continue;
        }
        const std::size_t payload = pes + 9 + bytes[pes + 8];
        bool opens = false;
        for (std::size_t b = payload; b + 3 < pack + 2048 && !opens; ++b) {
            opens = bytes[b] == 0 && bytes[b + 1] == 0 && bytes[b + 2] == 1 && bytes[b + 3] == 0xB3;
        }
        if (!opens) {
            continue;
        }
        for (std::size_t next = pack + 2048; next + 2048 < bytes.size(); next += 2048) {
            const std::size_t p = next + 14;
            if (bytes[p + 3] == 0xBD) {
                if (audioCut(p + 9 + bytes[p + 8])) {
                    return pack;
                }
                break;
            }
        }
    }
    return 0;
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
                  const std::string& gop = "12", const std::string& codec = "ac3") {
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
                               "-bf",
                               std::to_string(clip.bFrames),
                               "-b:v",
                               "4M",
                               "-c:a",
                               codec,
                               "-strict",
                               "-2", // ffmpeg's DTS encoder is experimental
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

    // The film of an EVO file whole (`bytes`, written at `whole`) and cut at `cut` into FEATURE_1
    // and FEATURE_2: the same packets, at the same times.
    void expectSameFilmWhenCut(const std::vector<std::uint8_t>& bytes, std::size_t cut,
                               const fs::path& whole) {
        ASSERT_NE(cut, 0u) << "no pack opens a sequence header with an audio unit cut after it";
        testmux::writeFile((disc() / "HVDVD_TS" / "FEATURE_1.EVO").string(),
                           std::vector<std::uint8_t>(
                               bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
        testmux::writeFile((disc() / "HVDVD_TS" / "FEATURE_2.EVO").string(),
                           std::vector<std::uint8_t>(
                               bytes.begin() + static_cast<std::ptrdiff_t>(cut), bytes.end()));
        const std::vector<Packet> once = probePackets(film({whole.string()}));
        const std::vector<Packet> cutFilm =
            probePackets(film({(disc() / "HVDVD_TS" / "FEATURE_1.EVO").string()}));
        // Each track on its own: packets of two tracks in the same millisecond may come in
        // either order.
        for (const std::string kind : {"video", "audio"}) {
            SCOPED_TRACE(kind);
            const auto track = [&kind](const std::vector<Packet>& packets) {
                std::vector<Packet> kept;
                std::copy_if(packets.begin(), packets.end(), std::back_inserter(kept),
                             [&kind](const Packet& packet) { return packet.kind == kind; });
                return kept;
            };
            const std::vector<Packet> a = track(once);
            const std::vector<Packet> b = track(cutFilm);
            ASSERT_EQ(b.size(), a.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(b[i].size, a[i].size) << i;
                // Matroska counts milliseconds: a time that falls halfway between two (every
                // sixth TrueHD unit) may round either way.
                EXPECT_NEAR(b[i].pts, a[i].pts, 0.0011) << i;
            }
        }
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
        {"B pictures in open GOPs", {3, 3.3, 0, 0, 2}, {3, 2.8, 0.2, 0, 2}},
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
    // With B pictures in open GOPs, the pictures whose PTS come last in the first file are not
    // the last shown, and the second file's first PTS belongs to a picture the first file ends
    // with: a length counted from the PTS puts the second file's audio a picture late. AC-3
    // frames of 640 kb/s (2560 bytes) are longer than a packet, so that a packet may hold none
    // of their starts.
    const struct {
        const char* name;
        const char* gop;
        int bFrames;
        const char* codec;
        const char* bitRate;
        bool noUnitStarts; // in the audio packet after the cut; else one starts past its first byte
    } cases[] = {
        {"every picture an I picture", "1", 0, "ac3", "192k", false},
        {"open GOPs with B pictures", "12", 2, "ac3", "192k", false},
        {"an audio packet in which no frame starts", "1", 0, "ac3", "640k", true},
        {"DTS", "12", 2, "dca", "1509k", false},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path whole = folder.path() / ("whole-" + std::to_string(++made)) / "MAIN.EVO";
        fs::create_directories(whole.parent_path());
        makeClip(whole, {6, 6, 0, 0, c.bFrames}, c.bitRate, c.gop, c.codec);
        std::ifstream in(whole, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        // The sub-stream header: id, the number of frames that start in the packet, a pointer
        // that counts from its own last byte.
        const std::size_t cut = layerBreak(bytes, [&bytes, &c](std::size_t sub) {
            return c.noUnitStarts
                       ? bytes[sub + 1] == 0
                       : bytes[sub + 1] > 0 && (bytes[sub + 2] << 8 | bytes[sub + 3]) > 1;
        });
        expectSameFilmWhenCut(bytes, cut, whole);
        EXPECT_NE(lastOut.find("seam 1 (FEATURE_1.EVO \u2192 FEATURE_2.EVO): a00 +0 ms"),
                  std::string::npos)
            << lastOut;
        EXPECT_EQ(lastErr.find("invalid data"), std::string::npos) << lastErr;
    }
}

// The units of a TrueHD stream from a given one on, as a clip that begins in the middle of
// the program holds them: its first units come before the stream's next major sync.
testmux::ElementaryStream trueHdFrom(std::size_t first, std::uint64_t startPts) {
    testmux::ElementaryStream stream = testmux::loadElementaryStream(
        testmux::sampleStreamFolder(), testmux::Codec::TrueHd, 0, startPts);
    const std::uint64_t offset = stream.units[first].offset;
    const std::uint64_t ticks = stream.units[first].ticks;
    stream.bytes.erase(stream.bytes.begin(),
                       stream.bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    stream.units.erase(stream.units.begin(),
                       stream.units.begin() + static_cast<std::ptrdiff_t>(first));
    for (testmux::AccessUnit& unit : stream.units) {
        unit.offset -= offset;
        unit.ticks -= ticks;
    }
    return stream;
}

bool opensMajorSync(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    return at + 8 <= bytes.size() && bytes[at + 4] == 0xF8 && bytes[at + 5] == 0x72 &&
           bytes[at + 6] == 0x6F && (bytes[at + 7] == 0xBA || bytes[at + 7] == 0xBB);
}

// Two clips of the sample video and TrueHD, the second clip's PTS starting over below the
// first's and its TrueHD beginning three units after a major sync: each unit plays in the film
// at its distance (by the test muxer's own unit list) to its clip's first picture, and the
// second clip's units before its next major sync, from which no reader decodes, end the first
// clip's part. (ffprobe's times of the EVO's TrueHD are no measure here: it gives a packet's
// PTS to the first unit it decodes, not to the unit the PTS belongs to.)
TEST_F(SeamFilmTest, EveryTrueHdUnitOfEitherClipPlaysAtItsSourceTimeOnItsClipsPicture) {
    ASSERT_TRUE(testmux::sampleStreamsPresent()) << "the build made no sample streams";
    std::ofstream(disc() / "ADV_OBJ" / "VPLST000.XPL", std::ios::binary) << twoClipPlaylist(
        "t", R"(<AudioAttributeItem index="1" codec="MLP" channels="6"/>)",
        R"(<Audio track="1" streamNumber="1" mediaAttr="1" description="English"/>)");
    const testmux::ElementaryStream whole =
        testmux::loadElementaryStream(testmux::sampleStreamFolder(), testmux::Codec::TrueHd, 0);
    std::size_t synced = 1;
    while (synced < whole.units.size() &&
           !opensMajorSync(whole.bytes, whole.units[synced].offset)) {
        ++synced;
    }
    ASSERT_LT(synced + 3, whole.units.size());
    const struct {
        const char* file;
        std::uint64_t videoStart;
        std::uint64_t audioStart;
        std::size_t firstUnit;
    } clips[] = {{"L0_t.EVO", 90000, 90000, 0}, {"L1_t.EVO", 20000, 29000, synced + 3}};

    struct Unit {
        double time;
        int size;
    };
    std::vector<Unit> expected;
    std::size_t carried = 0; // the second clip's units before its major sync
    double clipStart = 0;
    for (const auto& clip : clips) {
        const fs::path file = disc() / "HVDVD_TS" / clip.file;
        const testmux::ElementaryStream audio = trueHdFrom(clip.firstUnit, clip.audioStart);
        testmux::writeFile(
            file.string(),
            testmux::muxElementaryStreams(
                {testmux::loadElementaryStream(testmux::sampleStreamFolder(), testmux::Codec::Mpeg2,
                                               0, clip.videoStart),
                 audio}));
        const ProbedPicture picture = probePicture(file);
        const std::size_t before = expected.size();
        for (std::size_t u = 0; u < audio.units.size(); ++u) {
            const std::uint64_t end =
                u + 1 < audio.units.size() ? audio.units[u + 1].offset : audio.bytes.size();
            const double pts = static_cast<double>(clip.audioStart + audio.units[u].ticks) / 90000;
            expected.push_back(
                {clipStart + pts - picture.first, static_cast<int>(end - audio.units[u].offset)});
        }
        if (clip.firstUnit != 0) {
            while (carried < audio.units.size() &&
                   !opensMajorSync(audio.bytes, audio.units[carried].offset)) {
                ++carried;
            }
            // They play on from the first clip's last unit, each as long as the others.
            const double step = static_cast<double>(audio.units[1].ticks) / 90000;
            for (std::size_t u = 0; u < carried; ++u) {
                expected[before + u].time =
                    expected[before - 1].time + static_cast<double>(u + 1) * step;
            }
        }
        clipStart += picture.length;
    }
    ASSERT_EQ(carried, 13u) << "the sample's major syncs are 16 units apart";

    std::vector<Unit> filmed;
    for (const Packet& packet : probePackets(film({disc().string(), "--title", "1"}))) {
        if (packet.kind == "audio") {
            filmed.push_back({packet.pts, packet.size});
        }
    }
    ASSERT_EQ(filmed.size(), expected.size()) << lastOut;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(filmed[i].size, expected[i].size) << i;
        EXPECT_NEAR(filmed[i].time, expected[i].time, 0.0015) << i; // Matroska counts ms
    }
    EXPECT_NE(lastOut.find("seam 1 (L0_t.EVO \u2192 L1_t.EVO): a00 +"), std::string::npos)
        << lastOut;
}

TEST_F(SeamFilmTest, ATrueHdProgramCutBeforeAMajorSyncMakesTheSameFilmAsWhole) {
    ASSERT_TRUE(testmux::sampleStreamsPresent()) << "the build made no sample streams";
    const std::vector<std::uint8_t> bytes = testmux::muxElementaryStreams(
        {testmux::loadElementaryStream(testmux::sampleStreamFolder(), testmux::Codec::Mpeg2, 0),
         testmux::loadElementaryStream(testmux::sampleStreamFolder(), testmux::Codec::TrueHd, 0)});
    // The next audio packet starts inside a unit, and the unit after that opens no major
    // sync: the second file's first units go on into the first's part. The MLP sub-stream
    // header is its id, a unit count, a pointer that counts from its last byte, and one byte
    // more; a pointer of 2 would open the payload with a unit.
    const std::size_t cut = layerBreak(bytes, [&bytes](std::size_t sub) {
        const std::size_t pointer = static_cast<std::size_t>(bytes[sub + 2] << 8 | bytes[sub + 3]);
        const std::size_t unit = sub + 3 + pointer;
        return pointer > 2 && unit + 8 < bytes.size() && !opensMajorSync(bytes, unit);
    });
    const fs::path whole = folder.path() / "whole" / "MAIN.EVO";
    fs::create_directories(whole.parent_path());
    testmux::writeFile(whole.string(), bytes);
    expectSameFilmWhenCut(bytes, cut, whole);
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
    std::ofstream(disc() / "ADV_OBJ" / "VPLST000.XPL", std::ios::binary) << twoClipPlaylist(
        "s", R"(<SubpictureAttributeItem index="1" codec="8bitRLE"/>)",
        R"(<Subtitle track="1" streamNumber="1" mediaAttr="1" langcode="en:00" description="English"/>)");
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
        // picture and cleared after its stop delay.
        const ProbedPicture picture = probePicture(file);
        const double videoFirst = picture.first;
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
        clipStart += picture.length;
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
