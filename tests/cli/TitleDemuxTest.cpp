// quorvel-cli demux --playlist XPL --title N: a title of three clips read in clip order into
// one file per box, checked before anything is written and at each seam.
#include "tests/support/ProcessRun.h"
#include "tests/support/TestDisc.h"

#include <gtest/gtest.h>

namespace quorvel::testmux {
namespace {

using Result = test::ProcessResult;

const fs::path kCli = fs::absolute(QUORVEL_CLI_PATH);

// Title 2 plays three clips, the feature's two layers and a black clip, each 90 packs long
// (3.003 s on the muxer's clock, 180 counts at 60fps); `lastBegin` is where the black clip
// begins in the title, `lastClipBegin` where its play begins inside it.
std::string threeClipPlaylist(const std::string& lastBegin, const std::string& lastClipBegin) {
    const auto clip = [](const std::string& map, const std::string& begin,
                         const std::string& clipBegin) {
        return R"(      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/)" + map +
               R"(" titleTimeBegin=")" + begin + R"(" titleTimeEnd="00:00:09:00" clipTimeBegin=")" +
               clipBegin + R"(">
        <Video track="1" mediaAttr="1"/>
        <Audio track="1" streamNumber="1" mediaAttr="1" description="English"/>
        <Audio track="2" streamNumber="3" mediaAttr="2" description="Commentary"/>
      </PrimaryAudioVideoClip>
)";
    };
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<Playlist xmlns="http://www.dvdforum.org/2005/HDDVDVideo/Playlist" majorVersion="1" minorVersion="0" displayName="Real Disc">
  <MediaAttributeList>
    <VideoAttributeItem index="1" codec="MPEG-2"/>
    <AudioAttributeItem index="1" codec="DD" channels="6"/>
    <AudioAttributeItem index="2" codec="DD+" channels="2"/>
  </MediaAttributeList>
  <TitleSet timeBase="60fps">
    <Title titleNumber="1" id="Menu" displayName="Menu" titleDuration="00:00:03:00">
      <PrimaryAudioVideoClip src="file:///dvddisc/HVDVD_TS/MENU.MAP" titleTimeBegin="00:00:00:00" titleTimeEnd="00:00:03:00" clipTimeBegin="00:00:00:00">
        <Video track="1" mediaAttr="1"/>
      </PrimaryAudioVideoClip>
    </Title>
    <Title titleNumber="2" id="Feature" displayName="Feature" titleDuration="00:00:09:00">
)" + clip("L0_x.MAP", "00:00:00:00", "00:00:00:00") +
           clip("L1_x.MAP", "00:00:03:00", "00:00:00:00") +
           clip("black.MAP", lastBegin, lastClipBegin) + R"(    </Title>
  </TitleSet>
</Playlist>
)";
}

// Video 0, audio 0 and 2, subpicture 0 (which the title does not list), one packet per pack.
std::vector<FeatureStream> clipStreams() {
    return {{{0xE0}, PesOptions().pts()},
            {{0xBD, 0x80}, PesOptions().pts()},
            {{0xBD, 0xC2}, PesOptions().pts()},
            {{0xBD, 0x20}, PesOptions().pts()}};
}

// The black clip holds no commentary.
std::vector<FeatureStream> blackStreams() {
    return {{{0xE0}, PesOptions().pts()},
            {{0xBD, 0x80}, PesOptions().pts()},
            {{0xBD, 0x20}, PesOptions().pts()}};
}

class TitleDemuxTest : public ::testing::Test {
protected:
    TitleDemuxTest()
        : clips{makeFeature(21, 90, clipStreams()), makeFeature(22, 90, clipStreams()),
                makeFeature(23, 90, blackStreams())} {
        disc.write(disc.evo("L0_x.EVO"), clips[0]);
        disc.write(disc.evo("L1_x.EVO"), clips[1]);
        // A disc copied from Windows may be lower- or upper-cased.
        disc.write(disc.evo("BLACK.EVO"), clips[2]);
    }

    Result demuxTitle(const std::string& playlist) {
        writeText(disc.playlist(), playlist);
        return test::runProcess(kCli,
                                {"demux", "--playlist", disc.playlist().string(), "--title", "2",
                                 "-o", disc.out().string()},
                                disc.root(), disc.root() / "stdout.txt",
                                disc.root() / "stderr.txt");
    }

    // What the three clips hold for a slot, in clip order.
    std::vector<std::uint8_t> joinedOutput(Slot slot) const {
        std::vector<std::uint8_t> all;
        for (const Muxer& clip : clips) {
            all = joined(all, clip.expect().output(slot));
        }
        return all;
    }

    Disc disc;
    std::vector<Muxer> clips;
};

TEST_F(TitleDemuxTest, EachBoxHoldsTheThreeClipsPayloadsInClipOrder) {
    const Result result = demuxTitle(threeClipPlaylist("00:00:06:00", "00:00:00:00"));
    ASSERT_EQ(result.status, 0) << result.err;
    // Each stream has a frame every fourth pack (12012 ticks). The commentary's last frame in
    // L0_x.EVO (pack 86) ends at pack 90, two packs before the video's (pack 88) does; in
    // L1_x.EVO it starts two packs after the video: joined, it plays four packs early.
    EXPECT_EQ(result.err,
              test::withLineEnds("quorvel-cli: warning: a02 DD+.2ch.stream.02.Commentary is +133 "
                                 "ms off at seam 1 (L0_x.EVO \u2192 L1_x.EVO): the joined file "
                                 "plays L1_x.EVO's part 133 ms early\n"));
    const struct {
        const char* name;
        Slot slot;
    } outputs[] = {
        {"Title_2.DD+.2ch.stream.02.Commentary.mpa", {SlotKind::Audio, 2}},
        {"Title_2.DD.6ch.stream.00.English.mpa", {SlotKind::Audio, 0}},
        {"Title_2.MPEG-2.stream.0.mpv", {SlotKind::Video, 0}},
    };
    std::vector<std::string> names;
    for (const auto& output : outputs) {
        names.push_back(output.name);
        EXPECT_EQ(readFile(disc.out() / output.name), joinedOutput(output.slot)) << output.name;
    }
    EXPECT_EQ(disc.outputs(), names);
    EXPECT_NE(result.out.find("Continue on L1_x.EVO"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Continue on BLACK.EVO"), std::string::npos) << result.out;
}

TEST_F(TitleDemuxTest, AMissingClipIsNamedAndNothingIsWritten) {
    fs::remove(disc.evo("L1_x.EVO"));
    const Result result = demuxTitle(threeClipPlaylist("00:00:06:00", "00:00:00:00"));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find((disc.root() / "HVDVD_TS" / "L1_x.EVO").string()), std::string::npos)
        << result.err;
    EXPECT_TRUE(disc.outputs().empty());
}

TEST_F(TitleDemuxTest, ASeamOffByMoreThanASecondAndAClipPlayedFromInsideWarn) {
    // The black clip begins 2.002 s (120 counts) later than the layer before it ends.
    const Result result = demuxTitle(threeClipPlaylist("00:00:08:00", "00:00:01:00"));
    ASSERT_EQ(result.status, 0) << result.err;
    // Video 0 of L1_x.EVO starts at 3.003 s of the title; its last of 23 packets lies 88
    // packets of 3003 ticks after it (5.939 s). The black clip starts it at 480 counts of
    // 1001/60000 s (8.008 s), its first packet.
    const std::string video = "quorvel-cli: warning: v0 MPEG-2.stream.0 does not follow on in "
                              "BLACK.EVO: the playlist starts it at 0:00:08.008 of the title, "
                              "L1_x.EVO ends at 0:00:05.939 (+0:00:02.069)";
    // Audio 0 runs one packet behind video 0 in every clip; its last packet in L1_x.EVO is
    // the clip's last, 89 packets after the clip's first.
    const std::string audio = "quorvel-cli: warning: a00 DD.6ch.stream.00.English does not "
                              "follow on in BLACK.EVO: the playlist starts it at 0:00:08.041 of "
                              "the title, L1_x.EVO ends at 0:00:05.973 (+0:00:02.069)";
    const std::string clipRange = "quorvel-cli: warning: black.EVO is played from 00:00:01:00 "
                                  "of the clip (clipTimeBegin), but written whole";
    for (const std::string& warning : {video, audio, clipRange}) {
        EXPECT_NE(result.err.find(warning), std::string::npos) << result.err;
    }
    EXPECT_EQ(result.err.find("stream.02 does not follow on"), std::string::npos)
        << "the commentary is not in the black clip";
    EXPECT_EQ(readFile(disc.out() / "Title_2.MPEG-2.stream.0.mpv"),
              joinedOutput({SlotKind::Video, 0}));
}

} // namespace
// A feature's second file whose first sequence header's start code is cut between two video
// packets: the packet before it goes on into the first file's part, and the second part's
// file still opens with the start code whole (a muxer skips to the next sequence otherwise).
TEST(TitleSeamTest, AStartCodeCutBetweenPacketsStillOpensTheNextPartWhole) {
    const std::vector<std::uint8_t> sequence{0x14, 0x00, 0xF0, 0x13, 0xFF, 0xFF, 0xE0, 0x18};
    const std::vector<std::uint8_t> picture{0, 0, 1, 0x00, 0x00, 0x0F, 0xFF, 0xF8};
    const std::vector<std::uint8_t> filler(200, 0x11);
    const std::vector<std::uint8_t> opening = joined(joined({0, 0, 1, 0xB3}, sequence), picture);
    Disc disc;
    Muxer first(1, Muxer::Recording::BytesOnly);
    first.packHeader();
    const std::vector<std::uint8_t> firstPayload = joined(opening, filler);
    first.pes({0xE0}, firstPayload);
    disc.write(disc.evo("FEATURE_1.EVO"), first);
    // The second file's first packet ends with the start code's 00 00, its second opens
    // with the 01 B3.
    Muxer second(2, Muxer::Recording::BytesOnly);
    second.packHeader();
    const std::vector<std::uint8_t> tail = joined(filler, {0, 0});
    second.pes({0xE0}, tail);
    second.packHeader();
    const std::vector<std::uint8_t> rest =
        joined(joined(joined({0x01, 0xB3}, sequence), picture), filler);
    second.pes({0xE0}, rest);
    disc.write(disc.evo("FEATURE_2.EVO"), second);

    const Result result =
        test::runProcess(kCli,
                         {"demux", disc.evo("FEATURE_1.EVO").string(), "-o", disc.out().string(),
                          "--mkvmerge", (disc.out() / "film.json").string()},
                         disc.root(), disc.root() / "stdout.txt", disc.root() / "stderr.txt");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(readFile(disc.out() / "FEATURE_1_2.MPEG-2.stream.0.mpv"), joined(firstPayload, tail));
    EXPECT_EQ(readFile(disc.out() / "FEATURE_1_2.MPEG-2.stream.0.part2.mpv"), joined({0, 0}, rest));
}

} // namespace quorvel::testmux
