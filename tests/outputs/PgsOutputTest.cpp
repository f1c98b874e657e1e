// Subpicture streams written as PGS: units gathered from packets wherever they are cut, the
// display sets and their times, objects split over segments, damaged units skipped, and the
// writer's picture forms.
#include "outputs/PgsOutput.h"
#include "engine/Pass.h"
#include "tests/support/MemorySource.h"
#include "tests/support/SubpictureUnits.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace quorvel;
using testmux::Muxer;
using testmux::SpuPicture;

namespace {

// The id and `kBox` have to change together: `demux` attaches the output to the slot of `kBox`,
// and packets with this id must arrive there.
constexpr std::uint8_t kSubId = 0x22; // subpicture box 2
constexpr int kBox = 2;
// Added to each unit's time when muxing and expected to be gone from the output: a unit muxed at
// PTS 270000 is written at 90000.
constexpr std::uint64_t kVideoStart = 180000;

class MemorySink final : public ByteSink {
public:
    void write(const std::uint8_t* data, std::size_t n) override {
        bytes.insert(bytes.end(), data, data + n);
    }
    std::vector<std::uint8_t> bytes;
};

// Reports each stream as selected and collects log lines, so that a test can demand exactly the
// warnings it expects.
class Face final : public PassFace {
public:
    bool isChecked(StreamKind, int) const override { return true; }
    void log(const std::string& line) override { lines.push_back(line); }
    bool fastCheckEnabled() const override { return false; }
    std::vector<std::string> lines;
};

// One unit of the film: what it shows and its PTS relative to the video's first.
struct Shown {
    SpuPicture picture;
    std::uint64_t since;
};

// Three units for three ways of ending and splitting: one with its own stop, one without, and one
// too large for a single object segment.
std::vector<Shown> film() {
    std::vector<Shown> units;
    units.push_back({testmux::patternPicture(1, 300, 900, 640, 90), 90000});
    // Delays count in steps of 1024 ticks: 225 steps are 230400, so this unit is cleared at
    // 320400, before the next starts at 400000.
    units[0].picture.stopDelay = 225;
    units.push_back({testmux::patternPicture(2, 0, 0, 1920, 16), 400000});
    units[1].picture.forced = true; // no stop: the next unit's start ends it
    // Single pixels of the narrow colours: more than one segment of PGS runs.
    SpuPicture big = testmux::patternPicture(3, 0, 1000, 1920, 60);
    for (std::size_t i = 0; i < big.pixels.size(); ++i) {
        // Colours 1 to 3 in turn, shifted by one on each row, so no pixel equals its left
        // neighbour and each run is one pixel long. The 115200 pixels take at least a byte each,
        // more than the 16-bit size of one segment can state.
        big.pixels[i] = static_cast<std::uint8_t>(1 + (i + i / 1920) % 3);
    }
    big.startDelay = 10;
    big.stopDelay = 100;
    units.push_back({big, 700000});
    return units;
}

// The streams of a two-file feature: a video packet that sets the clock, then the units as
// PES packets of at most `piece` bytes; the file changes after `cutAt` bytes of units.
std::array<std::vector<std::uint8_t>, 2> feature(const std::vector<Shown>& units, std::size_t piece,
                                                 std::size_t cutAt) {
    Muxer first(1, Muxer::Recording::BytesOnly);
    Muxer second(2, Muxer::Recording::BytesOnly);
    first.packHeader();
    // Must come before the subpictures: its PTS is the zero point for their times. The second file
    // gets no such packet.
    first.pes({0xE0}, 100, testmux::PesOptions().ptsAt(kVideoStart));
    std::vector<std::uint8_t> all;
    std::vector<std::uint64_t> starts;
    for (const Shown& unit : units) {
        starts.push_back(all.size());
        const auto bytes = testmux::spuBytes(unit.picture);
        all.insert(all.end(), bytes.begin(), bytes.end());
    }
    // Each unit's first packet carries its PTS; cuts go wherever the pieces fall.
    std::size_t done = 0;
    std::size_t next = 0;
    while (done < all.size()) {
        testmux::PesOptions options;
        // True only when a packet begins exactly at a unit's start. `next` then moves on, so that
        // the limit below refers to the following unit.
        if (next < starts.size() && done == starts[next]) {
            options.ptsAt(kVideoStart + units[next].since);
            ++next;
        } else {
            options.noTimestamps();
        }
        std::size_t end = std::min(all.size(), done + piece);
        if (next < starts.size()) {
            // Ends the packet at the next unit's start, so no packet holds parts of two units and
            // each unit gets a packet with its own PTS.
            end = std::min(end, static_cast<std::size_t>(starts[next]));
        }
        // Splits the packet that would reach over the file change; the choice of muxer below looks
        // at `done` alone. With SIZE_MAX this never happens and the second file stays empty.
        if (done < cutAt && end > cutAt) {
            end = cutAt;
        }
        Muxer& mux = done < cutAt ? first : second;
        mux.packHeader();
        mux.pes({0xBD, kSubId}, std::span(all).subspan(done, end - done), options);
        done = end;
    }
    return {first.bytes(), second.bytes()};
}

struct Written {
    std::vector<std::uint8_t> sup;
    std::vector<std::string> lines;
    TrackNotes notes;
};

// The pass over the files of a job into `output`, then the job's flush.
void demuxInto(PgsOutput& output, PassFace& face,
               const std::array<std::vector<std::uint8_t>, 2>& files) {
    auto shared = std::make_unique<PassState>();
    shared->slots.SubpictureOut[kBox] = &output;
    const char* names[] = {"FEATURE_1.EVO", "FEATURE_2.EVO"};
    for (std::size_t part = 0; part < 2; ++part) {
        test::MemorySource source(files[part]);
        PassContext context{source, names[part], *shared, face};
        demuxPass(context, Mode::Write);
    }
    output.flush();
}

Written demux(const std::array<std::vector<std::uint8_t>, 2>& files) {
    Written written;
    auto sink = std::make_unique<MemorySink>();
    MemorySink& file = *sink;
    Face face;
    PgsOutput output(
        std::move(sink), "Subtitle stream 2", [&face](const std::string& line) { face.log(line); },
        &written.notes);
    demuxInto(output, face, files);
    written.sup = file.bytes;
    written.lines = face.lines;
    return written;
}

// A PGS file read back by the test: its display sets, each object's runs decoded.
struct DisplaySet {
    std::uint32_t pts = 0;
    int objects = 0;
    bool forced = false;
    int x = 0, y = 0, width = 0, height = 0;
    int objectSegments = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::array<std::uint8_t, 4>> palette; // Y, Cr, Cb, alpha by entry
};

// Gathers segments into `set` until an end segment completes it. Object data is collected
// undecoded in `runs`, because a segment boundary may fall inside a run.
std::vector<DisplaySet> readPgs(const std::vector<std::uint8_t>& b) {
    std::vector<DisplaySet> sets;
    DisplaySet set;
    std::vector<std::uint8_t> runs;
    const auto u16 = [&b](std::size_t at) { return b[at] << 8 | b[at + 1]; };
    // Each segment has a 13-byte header: "PG", two 4-byte times, the type and a 2-byte size.
    // Numbers are big-endian, unlike those in WAV.
    for (std::size_t at = 0; at + 13 <= b.size();) {
        EXPECT_EQ(b[at], 'P');
        EXPECT_EQ(b[at + 1], 'G');
        const auto pts = static_cast<std::uint32_t>(u16(at + 2) << 16 | u16(at + 4));
        const std::uint8_t type = b[at + 10];
        const auto size = static_cast<std::size_t>(u16(at + 11));
        const std::size_t body = at + 13;
        at = body + size;
        set.pts = pts;
        if (type == 0x16) {
            EXPECT_EQ(u16(body), 1920);
            EXPECT_EQ(u16(body + 2), 1080);
            set.objects = b[body + 10];
            if (set.objects == 1) {
                set.forced = (b[body + 14] & 0x40) != 0;
                set.x = u16(body + 15);
                set.y = u16(body + 17);
            }
        } else if (type == 0x14) {
            // Starts again with 256 zeroed entries, so an entry the segment leaves out reads as
            // fully transparent.
            set.palette.assign(256, {});
            for (std::size_t e = body + 2; e + 5 <= body + size; e += 5) {
                set.palette[b[e]] = {b[e + 1], b[e + 2], b[e + 3], b[e + 4]};
            }
        } else if (type == 0x15) {
            ++set.objectSegments;
            std::size_t data = body + 4;
            // The first segment of an object states width and height, and its runs start at byte
            // 11. Later ones carry no size, and their runs start at byte 4.
            if ((b[body + 3] & 0x80) != 0) {
                set.width = u16(body + 7);
                set.height = u16(body + 9);
                data = body + 11;
            }
            runs.insert(runs.end(), b.begin() + static_cast<std::ptrdiff_t>(data),
                        b.begin() + static_cast<std::ptrdiff_t>(body + size));
        } else if (type == 0x80) {
            // Runs: a non-zero byte is one pixel; 00 then flags say length and colour.
            for (std::size_t i = 0; i < runs.size();) {
                const std::uint8_t c = runs[i++];
                if (c != 0) {
                    set.pixels.push_back(c);
                    continue;
                }
                const std::uint8_t f = runs[i++];
                if (f == 0) {
                    continue; // end of line
                }
                // The length has 6 bits, or 14 when flag 0x40 adds a byte. The bytes 00 C1 2C 05
                // give 1 << 8 | 0x2C = 300 pixels, and flag 0x80 says that the colour, 5, follows.
                std::size_t length = f & 0x3F;
                if ((f & 0x40) != 0) {
                    length = length << 8 | runs[i++];
                }
                const std::uint8_t colour = (f & 0x80) != 0 ? runs[i++] : 0;
                set.pixels.insert(set.pixels.end(), length, colour);
            }
            sets.push_back(set);
            // Clears the set along with the runs, so nothing of one picture can show up in the
            // next.
            set = {};
            runs.clear();
        }
    }
    return sets;
}

TEST(PgsOutput, UnitsCutAcrossPacksBlocksAndTheSeamGiveTheSameFileAsWholeOnes) {
    const std::vector<Shown> units = film();
    const Written whole = demux(feature(units, 65000, SIZE_MAX));
    // Pack-sized pieces cross 64 KiB blocks; the second file starts inside the third unit.
    const Written cut = demux(feature(units, 2000, 120000));
    // The message is evaluated only if the check fails, so `front` is not called on an empty list.
    EXPECT_TRUE(whole.lines.empty()) << whole.lines.front();
    EXPECT_TRUE(cut.lines.empty()) << cut.lines.front();
    EXPECT_EQ(whole.sup, cut.sup);

    const std::vector<DisplaySet> sets = readPgs(whole.sup);
    // Shown at PTS + start delay, cleared at PTS + stop delay or by the next unit's start,
    // all counted from the video's first PTS.
    const std::uint32_t thirdStart = 700000 + 10 * 1024;
    // Each pair is a time and the unit shown, with -1 for a clearing set. The clears come at
    // 320400, 710240 and 802400. The second unit has no stop, so its clear shares 710240 with the
    // third unit's start and must come first.
    const std::vector<std::pair<std::uint32_t, int>> expected = {
        {90000, 0},       {90000 + 225 * 1024, -1}, {400000, 1},
        {thirdStart, -1}, {thirdStart, 2},          {700000 + 100 * 1024, -1}};
    ASSERT_EQ(sets.size(), expected.size());
    for (std::size_t i = 0; i < sets.size(); ++i) {
        const auto [pts, unit] = expected[i];
        EXPECT_EQ(sets[i].pts, pts) << i;
        if (unit < 0) {
            EXPECT_EQ(sets[i].objects, 0) << i;
            continue;
        }
        const SpuPicture& meant = units[static_cast<std::size_t>(unit)].picture;
        ASSERT_EQ(sets[i].objects, 1) << i;
        EXPECT_EQ(sets[i].forced, meant.forced) << i;
        EXPECT_EQ(std::tie(sets[i].x, sets[i].y, sets[i].width, sets[i].height),
                  std::tie(meant.x, meant.y, meant.width, meant.height));
        EXPECT_EQ(sets[i].pixels, meant.pixels) << i;
        for (std::size_t e = 0; e < 256; ++e) {
            const auto& c = meant.palette[e];
            const std::array<std::uint8_t, 4> entry{c.Y, c.Cr, c.Cb,
                                                    static_cast<std::uint8_t>(255 - c.contrast)};
            // Contrast and alpha run in opposite directions: contrast 0 becomes alpha 255.
            EXPECT_EQ(sets[i].palette[e], entry) << i << " entry " << e;
        }
    }
    EXPECT_EQ(sets[0].objectSegments, 1);
    EXPECT_GT(sets[4].objectSegments, 1);
}

TEST(PgsOutput, DamagedUnitIsSkippedWithOneWarningAndTheNextIsWritten) {
    std::vector<Shown> units = film();
    units.resize(2);
    std::vector<std::uint8_t> damaged = testmux::spuBytes(units[0].picture);
    // The display area's first byte, before the field offsets, the end and the stop
    // sequence (24 bytes from the end): x1 beyond x2.
    damaged[damaged.size() - 24] = 0xFF;

    Muxer mux(1, Muxer::Recording::BytesOnly);
    mux.packHeader();
    mux.pes({0xE0}, 100, testmux::PesOptions().ptsAt(kVideoStart));
    constexpr std::uint64_t kPackHeader = 14;
    const std::uint64_t damagedAt =
        mux.offset() + kPackHeader +
        Muxer::headerSize({0xBD, kSubId}, testmux::PesOptions().ptsAt(1));
    testmux::muxSpu(mux, kSubId, damaged, kVideoStart + units[0].since, 60000);
    const auto next = testmux::spuBytes(units[1].picture);
    testmux::muxSpu(mux, kSubId, next, kVideoStart + units[1].since, 60000);

    const Written written = demux({mux.bytes(), {}});
    ASSERT_EQ(written.lines.size(), 1u);
    EXPECT_EQ(written.lines[0], "Warning: Subtitle stream 2: the subpicture unit at byte " +
                                    std::to_string(damagedAt) +
                                    " of FEATURE_1.EVO is skipped: its display area ends before "
                                    "it starts.");
    const std::vector<DisplaySet> sets = readPgs(written.sup);
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(sets[0].pts, 400000u);
    EXPECT_EQ(sets[0].pixels, units[1].picture.pixels);
    EXPECT_EQ(written.notes.written, 1u);

    // A stream of damaged units alone: a file without a display set, and the notes say so.
    Muxer alone(1, Muxer::Recording::BytesOnly);
    alone.packHeader();
    alone.pes({0xE0}, 100, testmux::PesOptions().ptsAt(kVideoStart));
    testmux::muxSpu(alone, kSubId, damaged, kVideoStart + units[0].since, 60000);
    const Written nothing = demux({alone.bytes(), {}});
    EXPECT_EQ(nothing.lines.size(), 1u);
    EXPECT_TRUE(nothing.sup.empty());
    EXPECT_EQ(nothing.notes.written, 0u);
}

// A sink that takes `room` bytes, then fails every write as a full disk does.
class FillingSink final : public ByteSink {
public:
    explicit FillingSink(std::size_t room) : room_(room) {}
    void write(const std::uint8_t*, std::size_t n) override {
        if (n > room_) {
            throw WriteError("Subtitle.sup", "No space left on device");
        }
        room_ -= n;
    }

private:
    std::size_t room_;
};

// The file is written on a thread of the output's own, from units handed on in batches: what
// that thread meets still reaches the caller in the stream's order, the gathering's warnings
// (a damaged size) among the decoding's, and a write that fails as the file's own error.
TEST(PgsOutput, WarningsAndAFailedWriteReachTheCallerInTheStreamsOrder) {
    Muxer mux(1, Muxer::Recording::BytesOnly);
    mux.packHeader();
    mux.pes({0xE0}, 100, testmux::PesOptions().ptsAt(kVideoStart));
    constexpr std::uint64_t kPackHeader = 14;
    const std::uint64_t unitHeader =
        kPackHeader + Muxer::headerSize({0xBD, kSubId}, testmux::PesOptions().ptsAt(1));
    const std::string where = "Warning: Subtitle stream 2: the subpicture unit at byte ";
    std::vector<std::string> expected;
    constexpr int kUnits = 100; // several batches
    for (int i = 0; i < kUnits; ++i) {
        SpuPicture picture = testmux::patternPicture(static_cast<std::uint32_t>(i), 8, 8, 64, 6);
        picture.stopDelay = 5; // each unit is shown and cleared: two display sets
        std::vector<std::uint8_t> unit = testmux::spuBytes(picture);
        const std::string at = where + std::to_string(mux.offset() + unitHeader) + " of ";
        if (i == 5 || i == 36) {
            unit[unit.size() - 24] = 0xFF; // the display area ends before it starts
            expected.push_back(at + "FEATURE_1.EVO is skipped: its display area ends before it "
                                    "starts.");
        } else if (i == 38) {
            std::fill_n(unit.begin() + 2, 4, std::uint8_t{0}); // a size field over the limit
            unit[2] = 0x7F;
            expected.push_back(at + "FEATURE_1.EVO is skipped: it declares 2130706432 bytes, "
                                    "over the limit of 4194304; what follows up to the next "
                                    "timed packet is skipped too.");
        }
        testmux::muxSpu(mux, kSubId, unit, kVideoStart + 9000 * static_cast<std::uint64_t>(i),
                        60000);
    }
    const Written written = demux({mux.bytes(), {}});
    EXPECT_EQ(written.lines, expected);
    EXPECT_EQ(readPgs(written.sup).size(), 2u * (kUnits - 3));
    EXPECT_EQ(written.notes.written, kUnits - 3u); // display sets that show a unit
    EXPECT_EQ(written.notes.measure, "display set");

    for (const std::size_t room : {std::size_t{0}, std::size_t{20000}}) {
        PgsOutput output(std::make_unique<FillingSink>(room), "Subtitle stream 2",
                         [](const std::string&) {});
        Face face;
        std::string raised = "(none)";
        try {
            demuxInto(output, face, {mux.bytes(), {}});
        } catch (const FileError& error) {
            raised = error.what();
        }
        EXPECT_EQ(raised, "Stream write error: \"Subtitle.sup\": No space left on device") << room;
    }
}

// Each unit is timed by its own clip: from video stream 0's first PTS in that clip, plus
// where the clip's picture starts, as it stands once that picture is known. A unit waits for
// its clip's first picture; one cut by the change of file keeps the clip it began in; a clip
// without video stream 0 goes on the clock of the clip before it.
TEST(PgsOutput, EachUnitIsTimedFromItsOwnClipsFirstPictureAndTheClipsStart) {
    struct Payload {
        std::size_t clip;
        std::int64_t clipStart;
        std::optional<std::uint64_t> videoStart;
        std::optional<std::uint64_t> pts; // a unit's first packet
        int unit;                         // whose bytes
        int half;                         // 0 the whole unit, 1 or 2 its first or second half
    };
    const Payload payloads[] = {
        {0, 0, 100000, 190000, 0, 0}, // 90000
        {0, 0, 100000, 400000, 1, 1}, // 300000, cut by the change of file
        {1, 1000000, std::nullopt, std::nullopt, 1, 2},
        {1, 1000000, std::nullopt, 20000, 2, 0}, // before the clip's first picture is known
        // Its first picture moves the clip's start (it goes on on the clock before): 990000 +
        // 40000, and the unit before at 990000 + 10000.
        {1, 990000, 10000, 50000, 3, 0},
        {2, 2000000, std::nullopt, 70000, 4, 0}, // no video: clip 1's clock, 990000 + 60000
    };
    const std::vector<std::uint32_t> shownAt = {90000, 300000, 1000000, 1030000, 1050000};
    constexpr std::uint16_t kStop = 5;

    auto sink = std::make_unique<MemorySink>();
    MemorySink& file = *sink;
    std::vector<std::string> warnings;
    std::vector<std::uint8_t> sup; // the output owns its file
    {
        PgsOutput output(std::move(sink), "Subtitle stream 2",
                         [&warnings](const std::string& line) { warnings.push_back(line); });
        for (const Payload& payload : payloads) {
            SpuPicture picture =
                testmux::patternPicture(static_cast<std::uint32_t>(payload.unit), 8, 8, 64, 6);
            picture.stopDelay = kStop;
            const std::vector<std::uint8_t> unit = testmux::spuBytes(picture);
            const std::size_t half = unit.size() / 2;
            const std::size_t from = payload.half == 2 ? half : 0;
            const std::size_t to = payload.half == 1 ? half : unit.size();
            PayloadOrigin origin;
            origin.sourceFileName = payload.clip == 0 ? "L0.EVO" : "L1.EVO";
            origin.type = StreamType::Subpicture;
            origin.packetStart = true;
            origin.pts = payload.pts;
            origin.clip = payload.clip;
            origin.clipStart = payload.clipStart;
            origin.videoStart = payload.videoStart;
            output.payload(origin, unit.data() + from, to - from);
        }
        output.flush();
        sup = file.bytes;
    }
    EXPECT_TRUE(warnings.empty()) << warnings.front();
    const std::vector<DisplaySet> sets = readPgs(sup);
    ASSERT_EQ(sets.size(), 2 * shownAt.size());
    for (std::size_t i = 0; i < shownAt.size(); ++i) {
        EXPECT_EQ(sets[2 * i].pts, shownAt[i]) << i;
        EXPECT_EQ(sets[2 * i].objects, 1) << i;
        EXPECT_EQ(sets[2 * i + 1].pts, shownAt[i] + kStop * 1024) << i;
        EXPECT_EQ(sets[2 * i + 1].objects, 0) << i;
    }
}

TEST(PgsWriter, PicturesInEitherFormGiveTheDisplaySetsOfTheirPixels) {
    for (const Shown& unit : film()) {
        const std::vector<std::uint8_t> bytes = testmux::spuBytes(unit.picture);
        std::array<MemorySink, 2> sinks;
        for (const PictureForm form : {PictureForm::Pixels, PictureForm::Runs}) {
            auto decoded = decodeSubpictureUnit(bytes, form);
            ASSERT_TRUE(std::holds_alternative<SubpicturePicture>(decoded));
            // The comparison picks the sink: false, for Pixels, is index 0, and true is index 1.
            PgsWriter writer(sinks[form == PictureForm::Runs], 1920, 1080);
            writer.show(unit.since, std::get<SubpicturePicture>(decoded));
        }
        const std::vector<DisplaySet> sets = readPgs(sinks[0].bytes);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].pixels, unit.picture.pixels);
        // The first file is decoded and checked against the picture, so equal bytes prove the
        // second form too.
        EXPECT_EQ(sinks[1].bytes, sinks[0].bytes);
    }
}

TEST(PgsWriter, PicturesInThePgsLinesFormGiveTheDisplaySetsOfTheirPixels) {
    for (const Shown& unit : film()) {
        const std::vector<std::uint8_t> bytes = testmux::spuBytes(unit.picture);
        std::array<MemorySink, 2> sinks;
        for (const PictureForm form : {PictureForm::Pixels, PictureForm::PgsLines}) {
            auto decoded = decodeSubpictureUnit(bytes, form);
            // Fatal, because `std::get` throws when the decoder returned its other alternative.
            ASSERT_TRUE(std::holds_alternative<SubpicturePicture>(decoded));
            PgsWriter writer(sinks[form == PictureForm::PgsLines], 1920, 1080);
            writer.show(unit.since, std::get<SubpicturePicture>(decoded));
        }
        // Here the file from the PgsLines form is the one decoded; the byte comparison below
        // covers the Pixels form.
        const std::vector<DisplaySet> sets = readPgs(sinks[1].bytes);
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].pixels, unit.picture.pixels);
        EXPECT_EQ(sinks[1].bytes, sinks[0].bytes);
    }
}

} // namespace
