// The PTS of each stream: read from every header layout the muxer writes, handed on with
// the right stream wherever the blocks are cut, and kept as first, last, segments and length.
#include "engine/StreamTimes.h"

#include "engine/Routing.h"
#include "tests/engine/EngineRig.h"

#include <gtest/gtest.h>

#include <tuple>

namespace quorvel::enginetest {
namespace {

using testmux::Muxer;
using testmux::PesOptions;
using testmux::StreamRef;

struct Stamp {
    StreamKind kind;
    int slot;
    std::uint64_t pts;
    bool operator==(const Stamp&) const = default;
};

class StampListener final : public ScanListener {
public:
    void streamFound(StreamType, int, StreamCode) override {}
    void payload(const ScannerState&, const std::uint8_t*, std::size_t) override {}
    void presentationTime(const ScannerState& state, std::uint64_t pts) override {
        if (const auto packet = packetSlot(state)) {
            stamps.push_back({packet->kind, packet->n, pts});
        }
    }
    std::vector<Stamp> stamps;
};

std::vector<Stamp> stampsOf(std::span<const std::uint8_t> bytes,
                            const std::vector<std::size_t>& cuts = {}) {
    ScannerState state;
    StampListener listener;
    for (const auto block : testmux::splitAt(bytes, cuts)) {
        scanBlock(state, block.data(), block.size(), listener);
    }
    return listener.stamps;
}

constexpr std::uint64_t kTop = (std::uint64_t{1} << 33) - 1;

// One packet of each header layout, each with a PTS that exercises other bits.
Muxer everyLayout(std::vector<Stamp>& expected) {
    Muxer mux(3);
    mux.packHeader();
    mux.systemHeader(2, 6);
    const auto packet = [&](StreamRef ref, PesOptions options, std::uint64_t pts, StreamKind kind,
                            int slot) {
        mux.pes(ref, 40, options.ptsAt(pts));
        expected.push_back({kind, slot, pts});
    };
    packet({0xE0}, PesOptions().ptsDts(), 0, StreamKind::Video, 0);
    packet({0xE3}, PesOptions().pts().pstd(), kTop, StreamKind::Video, 1);
    mux.vc1(0x55, 40, PesOptions().ptsDts().ptsAt(0x1'5555'5555));
    expected.push_back({StreamKind::Video, 0, 0x1'5555'5555});
    packet({0xBD, 0x80}, PesOptions().stuffing(3), 0x0'AAAA'AAAA, StreamKind::Audio, 0);
    packet({0xBD, 0x8A}, PesOptions().pts().pstd(), 123456789, StreamKind::Audio, 2);
    packet({0xBD, 0xC5}, PesOptions(), 1 << 30, StreamKind::Audio, 5);
    packet({0xBD, 0xA3}, PesOptions(), 1 << 15, StreamKind::Audio, 3);
    packet({0xBD, 0xB4}, PesOptions(), 1, StreamKind::Audio, 4);
    packet({0xBD, 0x21}, PesOptions(), 90000, StreamKind::Subpicture, 1);
    // Neither MPEG audio, nor an unknown sub-stream, nor a packet without PTS gives a stamp.
    mux.pes({0xC0}, 40, PesOptions().ptsAt(5));
    mux.pes({0xBD, 0x50}, 40, PesOptions().ptsAt(6));
    mux.pes({0xE0}, 40, PesOptions().noTimestamps());
    mux.vc1(0x57, 40, PesOptions().ptsAt(7));
    packet({0xBD, 0x20}, PesOptions(), 8, StreamKind::Subpicture, 0);
    return mux;
}

TEST(PtsReading, EveryLayoutGivesItsPtsToItsStream) {
    std::vector<Stamp> expected;
    const Muxer mux = everyLayout(expected);
    EXPECT_EQ(stampsOf(mux.bytes()), expected);
}

TEST(PtsReading, BlocksCutAnywhereGiveTheSameStamps) {
    std::vector<Stamp> expected;
    const Muxer mux = everyLayout(expected);
    for (std::size_t cut = 1; cut < mux.bytes().size(); ++cut) {
        ASSERT_EQ(stampsOf(mux.bytes(), {cut}), expected) << "cut at " << cut;
    }
}

TEST(PtsReading, AHeaderCutShortByANewStartCodeGivesNoStamp) {
    Muxer mux(4);
    mux.pes({0xBD, 0x81}, 20, PesOptions().ptsAt(1000));
    std::vector<std::uint8_t> bytes = mux.take();
    // A packet whose header ends one byte into its PTS, then a whole packet.
    const std::vector<std::uint8_t> cut{0x00, 0x00, 0x01, 0xE0, 0x00, 0x20, 0x81, 0x80, 0x05, 0x21};
    bytes.insert(bytes.end(), cut.begin(), cut.end());
    mux.pes({0xBD, 0x81}, 20, PesOptions().ptsAt(4000));
    const auto rest = mux.bytes();
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    const std::vector<Stamp> expected{{StreamKind::Audio, 1, 1000}, {StreamKind::Audio, 1, 4000}};
    EXPECT_EQ(stampsOf(bytes), expected);
}

struct RecordCase {
    const char* what;
    std::vector<std::uint64_t> pts;
    std::uint64_t first, last;
    int segments;
    std::int64_t lengthTicks;
};

TEST(PtsRecords, FirstLastSegmentsAndLength) {
    constexpr std::uint64_t wrap = std::uint64_t{1} << 33;
    const RecordCase cases[] = {
        {"one", {500}, 500, 500, 1, 0},
        {"steady", {1000, 4003, 7006}, 1000, 7006, 1, 6006},
        {"reordered frames", {9000, 3000, 6000, 18000}, 9000, 18000, 1, 9000},
        {"a second back stays", {100000, 10000, 200000}, 100000, 200000, 1, 100000},
        {"more than a second back", {200000, 20000, 50000}, 200000, 50000, 2, 30000},
        {"two resets", {500000, 900000, 0, 180000, 10, 20}, 500000, 20, 3, 400000 + 180000 + 10},
        {"over the wrap", {wrap - 45000, wrap - 1, 0, 45000}, wrap - 45000, 45000, 1, 90000},
        {"back over the wrap", {100, wrap - 200000}, 100, wrap - 200000, 2, 0},
    };
    for (const RecordCase& c : cases) {
        PtsRecord record;
        for (const std::uint64_t pts : c.pts) {
            record.add(pts);
        }
        EXPECT_EQ(record.firstPts, c.first) << c.what;
        EXPECT_EQ(record.lastPts, c.last) << c.what;
        EXPECT_EQ(record.segments, c.segments) << c.what;
        EXPECT_EQ(record.lengthTicks(), c.lengthTicks) << c.what;
    }
}

TEST(PtsRecords, TextsAndDelays) {
    StreamTimes times;
    EXPECT_EQ(streamTimeText(times, StreamKind::Audio, 2), "no PTS");
    times.audio[2].add(36990); // 0.411 s
    EXPECT_EQ(streamTimeText(times, StreamKind::Audio, 2), "start 0:00:00.411  length 0:00:00.0");
    times.video[0].add(39870); // 0.443 s: the audio is 32 ms ahead
    times.audio[2].add(36990 + 580689000);
    EXPECT_EQ(delayToVideoMs(times, StreamKind::Audio, 2), -32);
    EXPECT_EQ(streamTimeText(times, StreamKind::Audio, 2),
              "start 0:00:00.411  delay -32 ms  length 1:47:32.1");
    times.audio[2].add(0);
    EXPECT_EQ(streamTimeText(times, StreamKind::Audio, 2),
              "start 0:00:00.411  delay -32 ms  length 1:47:32.1  segments 2");
    EXPECT_EQ(delayToVideoMs(times, StreamKind::Video, 0), 0);
    EXPECT_FALSE(delayToVideoMs(times, StreamKind::Audio, 3).has_value());
    EXPECT_EQ(ptsClockText(-90, 3), "-0:00:00.001");
    EXPECT_EQ(ptsClockText(44, 3), "0:00:00.000");
    EXPECT_EQ(ptsClockText(45, 3), "0:00:00.001");
}

// A clip goes on on the clock of the clip before when its first PTS lies within the reorder
// reach of where the clip before's pictures end (its last PTS and a picture); it then starts
// where that PTS lies on the clip before's timeline.
TEST(PtsRecords, AClipGoesOnOnTheClockBeforeWhereItsFirstPictureFollowsOn) {
    ClipClock before{1000000, {}};
    for (std::uint64_t pts = 90000; pts <= 900000; pts += 3600) { // pictures of 25 a second
        before.video.add(pts);
    }
    const std::int64_t end = 900000 + 3600; // where its pictures end
    const struct {
        const char* name;
        std::int64_t first; // the next clip's first PTS
        bool goesOn;
    } cases[] = {
        {"the next picture", end, true},
        {"two B pictures late, an open GOP's", end + 7200, true},
        {"the reach late", end + kReorderMostTicks, true},
        {"past the reach", end + kReorderMostTicks + 1, false},
        {"the reach early", end - kReorderMostTicks, true},
        {"a clock that starts anew", 90000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<std::int64_t> start =
            startOnClockBefore(before, static_cast<std::uint64_t>(c.first));
        ASSERT_EQ(start.has_value(), c.goesOn);
        if (start) {
            EXPECT_EQ(*start, 1000000 + c.first - 90000);
        }
    }
    // The clock wraps between the clips.
    ClipClock late{0, {}};
    for (std::uint64_t pts = kPtsWrap - 36000; pts < kPtsWrap; pts += 3600) {
        late.video.add(pts);
    }
    EXPECT_EQ(startOnClockBefore(late, 0), 36000);
    // A clip before whose PTS run backwards has no clock to go on.
    ClipClock spliced = before;
    spliced.video.add(90000);
    spliced.video.add(93600);
    EXPECT_FALSE(startOnClockBefore(spliced, 93600 + 3600).has_value());
    EXPECT_FALSE(startOnClockBefore(ClipClock{}, end).has_value());
}

TEST(PtsRecords, APassFillsThemAfreshForEveryStream) {
    std::vector<Stamp> expected;
    const Muxer mux = everyLayout(expected);
    PassRig rig;
    StreamTimes& times = rig.times;
    times.audio[9].add(77); // left from an earlier pass
    MemorySource source(mux.bytes());
    PassContext context{source, "FEATURE_1.EVO", rig, rig.face};
    demuxPass(context, Mode::Detect);
    EXPECT_FALSE(times.audio[9].seen);
    EXPECT_EQ(times.video[0].firstPts, 0u);
    EXPECT_EQ(times.video[0].lastPts, 0x1'5555'5555u);
    EXPECT_EQ(times.video[1].firstPts, kTop);
    EXPECT_EQ(times.audio[5].firstPts, std::uint64_t{1} << 30);
    EXPECT_EQ(times.subpicture[0].firstPts, 8u);
    EXPECT_EQ(times.subpicture[1].firstPts, 90000u);
}

} // namespace
} // namespace quorvel::enginetest
