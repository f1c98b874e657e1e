// Progress lines and remaining time, the fast check, repaints and cancelling a pass.
#include "tests/engine/EngineRig.h"

#include <memory>

using namespace quorvel;
using namespace quorvel::enginetest;
using testmux::Muxer;
using testmux::PesOptions;

namespace {

constexpr std::int64_t MiB = 1048576;

TEST(ProgressLine, Texts) {
    EXPECT_EQ(progressLine(Mode::Detect, "FEATURE_1.EVO", 8 * MiB, 6000 * MiB, "0:41:20"),
              "Reading FEATURE_1.EVO 8/6000 Mbytes, Remaining time: 0:41:20");
    EXPECT_EQ(progressLine(Mode::Write, "FEATURE_2.EVO", 4 * MiB, 6000 * MiB + MiB - 1, "1:02:03"),
              "Demuxing FEATURE_2.EVO 4/6000 Mbytes, Remaining time: 1:02:03");
}

TEST(ProgressLine, RemainingTimeOfTheExample) {
    // 8 of 6000 MiB read in e seconds leaves 749 e: 2480 s is 0:41:20.
    EXPECT_EQ(remainingTimeText(2480.0 / 749.0, 8 * MiB, 6000 * MiB), "0:41:20");
    EXPECT_DOUBLE_EQ(remainingSeconds(10, 4 * MiB, 40 * MiB), 90);
}

struct DurationCase {
    double seconds;
    const char* text;
};

void PrintTo(const DurationCase& c, std::ostream* os) {
    *os << c.seconds << " s";
}

const DurationCase kDurations[] = {
    {0, "0:00:00"},
    {330, "0:05:30"}, // no 12 o'clock, no AM
    {13 * 3600 + 1800, "13:30:00"},
    {23 * 3600 + 59 * 60 + 59, "23:59:59"},
    {25 * 3600 + 2 * 60 + 3, "25:02:03"}, // past a day: no wrap
    {100 * 3600, "100:00:00"},
    {59.6, "0:00:59"},    // the fraction of a second is dropped
    {59.9996, "0:01:00"}, // within a millisecond of a whole minute
    {-12, "0:00:00"},     // an estimate below zero is none
};

class DurationTest : public ::testing::TestWithParam<DurationCase> {};

TEST_P(DurationTest, HoursMinutesSeconds) {
    EXPECT_EQ(durationText(GetParam().seconds), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Durations, DurationTest, ::testing::ValuesIn(kDurations));

TEST(ProgressPoints, EveryFourMebibytesAndRepaintEverySixtyFour) {
    EXPECT_TRUE(isProgressPoint(4 * MiB));
    EXPECT_TRUE(isProgressPoint(12 * MiB));
    EXPECT_FALSE(isProgressPoint(4 * MiB + 65536));
    EXPECT_FALSE(isProgressPoint(65536));
    EXPECT_TRUE(isRepaintPoint(64 * MiB));
    EXPECT_FALSE(isRepaintPoint(60 * MiB));
}

TEST(ProgressPoints, FastCheckLimit) {
    EXPECT_TRUE(fastCheckStops(Mode::Detect, true, 300000001));
    EXPECT_FALSE(fastCheckStops(Mode::Detect, true, 300000000));
    EXPECT_FALSE(fastCheckStops(Mode::Detect, false, 300023808));
    EXPECT_FALSE(fastCheckStops(Mode::Write, true, 300023808));
}

// 32 disc packs of 2048 bytes: one 64 KiB block that repeats without a seam.
Muxer repeatingBlockMuxer() {
    Muxer m;
    for (int pack = 0; pack < 32; ++pack) {
        m.packHeader();
        if (pack == 0) {
            m.systemHeader(1, 1);
        }
        if (pack % 4 == 3) {
            m.fillPack({0xBD, 0x20}, 800);
        } else if (pack % 2 == 1) {
            m.fillPack({0xBD, 0xC0}, 4096);
        } else {
            m.fillPack({0xFD}, 4096, PesOptions().extension2(0x55));
        }
    }
    return m;
}

class PassProgressTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(block_.bytes().size(), 65536u); }
    Muxer block_ = repeatingBlockMuxer();
    std::unique_ptr<PassRig> rig_ = std::make_unique<PassRig>();
    PassRig& rig = *rig_;
};

TEST_F(PassProgressTest, LinesEveryFourMebibytesWithRemainingTime) {
    // The face's clock runs a second per block: at 4 of 13 MiB, 64 s gone and 144 s to go.
    RepeatingSource source(block_.bytes(), 13 * MiB);
    rig.run(source, Mode::Detect);
    EXPECT_EQ(
        rig.face.progressLines,
        (std::vector<std::string>{"Reading FEATURE_1.EVO 4/13 Mbytes, Remaining time: 0:02:24",
                                  "Reading FEATURE_1.EVO 8/13 Mbytes, Remaining time: 0:01:20",
                                  "Reading FEATURE_1.EVO 12/13 Mbytes, Remaining time: 0:00:16"}));
}

TEST_F(PassProgressTest, RemainingTimePastADay) {
    // At 4 MiB of 6000 MiB, 64 s gone: 1499 x 64 s = 95936 s to go.
    RepeatingSource source(block_.bytes(), 6000 * MiB);
    rig.face.onProgress = [&](std::int64_t) { rig.CancelRequested = true; };
    rig.run(source, Mode::Write);
    EXPECT_EQ(
        rig.face.progressLines,
        std::vector<std::string>{"Demuxing FEATURE_1.EVO 4/6000 Mbytes, Remaining time: 26:38:56"});
}

TEST_F(PassProgressTest, FastCheckStopsAGigabytePass) {
    RepeatingSource source(block_.bytes(), 1000000000);
    rig.run(source, Mode::Detect);
    EXPECT_EQ(source.position(), 300023808);
    EXPECT_TRUE(rig.CancelRequested);
    EXPECT_EQ(rig.face.progressLines.size(), 71u);
    // 4544 blocks: 4544 s gone of 4544 x 1e9 / (284 x 1048576) = 15258.8 s, so 10714.8 s
    // to go, without the fraction of its last second.
    EXPECT_EQ(rig.face.progressLines.back(),
              "Reading FEATURE_1.EVO 284/953 Mbytes, Remaining time: 2:58:34");
    EXPECT_EQ(rig.face.repaints, 4);
    const auto expected = block_.expect();
    EXPECT_EQ(rig.face.logLines, expected.detectLog());
    EXPECT_EQ(rig.catalogue.VideoStreams, expected.videoStreams);
    EXPECT_EQ(rig.catalogue.AudioStreams, expected.audioStreams);
    EXPECT_EQ(rig.catalogue.SubpictureStreams, expected.subpictureStreams);
}

struct FullReadCase {
    const char* name;
    Mode mode;
    bool fastCheck;
    std::int64_t size;
};

void PrintTo(const FullReadCase& c, std::ostream* os) {
    *os << c.name;
}

const FullReadCase kFullReads[] = {
    {"FastCheckOff", Mode::Detect, false, 1000000000},
    {"ExactlyTheLimit", Mode::Detect, true, 300000000},
    {"WritePass", Mode::Write, true, 1000000000},
};

class FullReadTest : public PassProgressTest, public ::testing::WithParamInterface<FullReadCase> {};

TEST_P(FullReadTest, ReadsToTheEnd) {
    RepeatingSource source(block_.bytes(), GetParam().size);
    rig.face.fastCheck = GetParam().fastCheck;
    rig.slots = OutputSlots{}; // a write pass with every box unchecked
    rig.run(source, GetParam().mode);
    EXPECT_EQ(source.position(), GetParam().size);
    EXPECT_FALSE(rig.CancelRequested);
}

INSTANTIATE_TEST_SUITE_P(Passes, FullReadTest, ::testing::ValuesIn(kFullReads),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(PassProgressTest, CancelFromTheFaceEndsAfterTheCurrentBlock) {
    RepeatingSource source(block_.bytes(), 40 * MiB);
    rig.face.onProgress = [&](std::int64_t) { rig.CancelRequested = true; };
    rig.run(source, Mode::Write);
    EXPECT_EQ(source.position(), 4 * MiB);
    EXPECT_TRUE(rig.CancelRequested);
    EXPECT_EQ(rig.face.ended, 1);
    // The block being scanned was finished: its payload is all there.
    const auto expected = block_.expect();
    EXPECT_EQ(rig.audio[0].data.size(), 64 * expected.audio[0].size());
}

} // namespace
