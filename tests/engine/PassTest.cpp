// A whole pass: modes, catalogue and log, routing through the gates, and failing files.
#include "tests/engine/EngineRig.h"
#include "tests/support/DiscStream.h"
#include "tests/support/RefusingOutput.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <sys/resource.h>
#endif

using namespace quorvel;
using namespace quorvel::enginetest;
using testmux::Muxer;
using testmux::PesOptions;
using testmux::Slot;
using testmux::SlotKind;

namespace {

// A stream of a few hundred KiB whose large packets run across several 64 KiB blocks.
void writeLargePackets(Muxer& m) {
    m.packHeader();
    // The log shows these two counts as the header gives them, 2 and 3, although payload for four
    // audio slots follows.
    m.systemHeader(2, 3);
    // Some 444,000 bytes of payload follow in packets whose lengths are not multiples of 65536, so
    // the seven blocks of a pass are cut at changing places inside them.
    m.vc1(0x55, 65000, PesOptions().ptsDts().pstd());
    m.pes({0xBD, 0xC1}, 30000);
    m.pes({0xE1}, 64000, PesOptions().fakeStartCodes());
    m.pes({0xBD, 0xA2}, 50000, PesOptions().stuffing(7));
    m.packHeader();
    m.pes({0xBD, 0x21}, 12000);
    m.pes({0xBD, 0xB3}, 65000);
    m.pes({0xBD, 0x8C}, 1);
    m.pes({0xC4}, 40000);       // MPEG audio
    m.pes({0xBD, 0xAB}, 20000); // MLP seen last: passed over
    m.vc1(0x55, 65000, PesOptions().noTimestamps());
    m.pes({0xBD, 0xC1}, 33333);
}

class PassTest : public ::testing::Test {
protected:
    std::unique_ptr<PassRig> rig_ = std::make_unique<PassRig>();
    PassRig& rig = *rig_;
};

TEST_F(PassTest, DetectModeLogsAndWritesNothing) {
    Muxer m;
    writeLargePackets(m);
    rig.run(m.bytes(), Mode::Detect);
    const auto expected = m.expect();

    EXPECT_EQ(rig.face.logLines, expected.detectLog());
    EXPECT_EQ(rig.face.logLines.front(), "It contains 2 video streams and 3 audio streams.");
    EXPECT_EQ(rig.catalogue.VideoStreams, expected.videoStreams);
    EXPECT_EQ(rig.catalogue.AudioStreams, expected.audioStreams);
    EXPECT_EQ(rig.catalogue.SubpictureStreams, expected.subpictureStreams);
    // Every slot has a sink and every box is checked, so the zero comes from the mode alone.
    int writes = 0;
    for (const MemorySink& sink : rig.video) {
        writes += sink.writes;
    }
    for (const MemorySink& sink : rig.audio) {
        writes += sink.writes;
    }
    for (const MemorySink& sink : rig.subpicture) {
        writes += sink.writes;
    }
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(rig.DemuxActive);
    EXPECT_FALSE(rig.CancelRequested);
    EXPECT_EQ(rig.face.started, 1);
    EXPECT_EQ(rig.face.ended, 1);
}

TEST_F(PassTest, WriteModeWritesEverySlotAndLogsNoDetection) {
    Muxer m;
    writeLargePackets(m);
    rig.run(m.bytes(), Mode::Write);
    const auto expected = m.expect();

    EXPECT_EQ(rig.face.logLines, expected.writeLog());
    expectOutcome(rig.outcome(), expected, false);
    EXPECT_TRUE(rig.DemuxActive);
}

TEST_F(PassTest, SecondDetectPassGivesTheSameCatalogueAndLines) {
    Muxer m;
    writeLargePackets(m);
    rig.run(m.bytes(), Mode::Detect);
    const Outcome first = rig.outcome();
    const auto firstLog = rig.face.logLines;
    rig.face.logLines.clear();
    // The same rig still holds the first pass's catalogue. The pass must clear it, or known slots
    // would count as found and log no line.
    rig.run(m.bytes(), Mode::Detect);
    EXPECT_EQ(rig.outcome(), first);
    EXPECT_EQ(rig.face.logLines, firstLog);
}

TEST_F(PassTest, FileEndingAnywhereInsideAPacket) {
    Muxer m;
    writeEveryForm(m);
    const auto& bytes = m.bytes();
    for (std::size_t end = 0; end <= bytes.size(); ++end) {
        SCOPED_TRACE(::testing::Message() << "file of " << end << " bytes");
        // A new rig for each length, since sinks append; expect(end) gives what a stream cut after
        // `end` bytes should yield.
        PassRig cut;
        cut.run(std::span(bytes).first(end), Mode::Write);
        expectOutcome(cut.outcome(), m.expect(end), false);
        // The stream has a system header but is shorter than 65536 bytes, so its line is not
        // logged either.
        EXPECT_TRUE(cut.face.logLines.empty());
    }
}

TEST_F(PassTest, EmptyFileReadsNothing) {
    rig.run(std::span<const std::uint8_t>{}, Mode::Detect);
    // A source of size 0 is at its end from the start: the pass returns without the read error
    // that an unfinished source raises.
    EXPECT_EQ(rig.outcome(), Outcome{});
    EXPECT_TRUE(rig.face.logLines.empty());
    EXPECT_EQ(rig.face.lastPosition, 0);
}

TEST_F(PassTest, SourceAlreadyAtItsEndLeavesTheCatalogueEmpty) {
    Muxer m;
    writeLargePackets(m);
    rig.run(m.bytes(), Mode::Detect);
    // Makes sure the first pass left an entry, or the checks after the second would prove nothing.
    ASSERT_NE(rig.catalogue.VideoStreams[0], kNoStream);

    MemorySource atEnd(m.bytes());
    std::vector<std::uint8_t> sink(m.bytes().size());
    atEnd.read(sink.data(), sink.size());
    rig.face.logLines.clear();
    rig.run(atEnd, Mode::Detect);
    EXPECT_EQ(rig.catalogue.VideoStreams, Catalogue{}.VideoStreams);
    EXPECT_EQ(rig.catalogue.AudioStreams, Catalogue{}.AudioStreams);
    EXPECT_EQ(rig.catalogue.SubpictureStreams, Catalogue{}.SubpictureStreams);
    EXPECT_TRUE(rig.face.logLines.empty());
}

struct SystemHeaderCase {
    const char* name;
    int video;
    int audio;
    std::uint64_t size;
    std::uint8_t packStuffing;
    const char* line; // empty: none
};

void PrintTo(const SystemHeaderCase& c, std::ostream* os) {
    *os << c.name;
}

// The line needs a full first block of 65536 bytes, hence the files of 65536 and 65535, and a
// system header directly behind the pack header, which two stuffing bytes prevent. A count of 0
// takes the singular word, as 1 does. 31 and 63 fill the header's 5-bit and 6-bit count fields.
const SystemHeaderCase kSystemHeaderCases[] = {
    {"OneAndThree", 1, 3, 65536, 0, "It contains 1 video stream and 3 audio streams."},
    {"ZeroAndOne", 0, 1, 100000, 0, "It contains 0 video stream and 1 audio stream."},
    {"TwoAndZero", 2, 0, 65536 * 3, 0, "It contains 2 video streams and 0 audio stream."},
    {"Largest", 31, 63, 70000, 0, "It contains 31 video streams and 63 audio streams."},
    {"ShorterThanABlock", 1, 3, 65535, 0, ""},
    {"NotRightBehindThePackHeader", 1, 3, 65536, 2, ""},
};

class SystemHeaderTest : public ::testing::TestWithParam<SystemHeaderCase> {};

TEST_P(SystemHeaderTest, LineInBothModes) {
    const SystemHeaderCase& c = GetParam();
    Muxer m;
    m.packHeader(c.packStuffing);
    m.systemHeader(c.video, c.audio);
    padTo(m, c.size);
    // Checks the muxer's own prediction against the table first, so that a wrong expectation shows
    // up as such and not as an engine failure.
    ASSERT_EQ(m.expect().systemHeaderLine, c.line);
    // No line means an empty log, not a log with one empty string.
    const std::vector<std::string> expected =
        *c.line ? std::vector<std::string>{c.line} : std::vector<std::string>{};
    for (Mode mode : {Mode::Detect, Mode::Write}) {
        auto rig = std::make_unique<PassRig>();
        rig->run(m.bytes(), mode);
        EXPECT_EQ(rig->face.logLines, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Bounds, SystemHeaderTest, ::testing::ValuesIn(kSystemHeaderCases),
                         [](const auto& p) { return std::string(p.param.name); });

// 0xC0, 0x88 and 0x80 all belong to audio slot 0. The first one found gives the slot its entry and
// its only line; the others change neither.
TEST_F(PassTest, FirstStreamFoundForASlotKeepsIt) {
    Muxer m;
    m.pes({0xBD, 0xC0}, 100);
    m.pes({0xBD, 0x88}, 100);
    m.pes({0xBD, 0x80}, 100);
    m.pes({0xBD, 0xC0}, 100);
    rig.run(m.bytes(), Mode::Detect);
    EXPECT_EQ(rig.catalogue.AudioStreams[0], 0xC0);
    EXPECT_EQ(rig.face.logLines, std::vector<std::string>{"DD+ audio stream 0 found!"});

    // A shared slot shares its file: all three streams, interleaved in file order.
    auto writer = std::make_unique<PassRig>();
    writer->run(m.bytes(), Mode::Write);
    expectOutcome(writer->outcome(), m.expect(), false);
    EXPECT_EQ(writer->audio[0].data.size(), 400u);
}

TEST_F(PassTest, SubpictureSlotsFrom16AreFoundButNeverWritten) {
    Muxer m;
    // Substreams count from 0x20: 0x35 is subpicture 21 and 0x3F is 31.
    m.pes({0xBD, 0x35}, 100);
    m.pes({0xBD, 0x20}, 10);
    m.pes({0xBD, 0x3F}, 100);
    rig.run(m.bytes(), Mode::Detect);
    EXPECT_EQ(rig.face.logLines,
              (std::vector<std::string>{"Subtitle stream 21 found!", "Subtitle stream 0 found!",
                                        "Subtitle stream 31 found!"}));
    EXPECT_EQ(rig.catalogue.SubpictureStreams[21], 1);
    EXPECT_EQ(rig.catalogue.SubpictureStreams[31], 1);

    auto writer = std::make_unique<PassRig>();
    writer->run(m.bytes(), Mode::Write);
    EXPECT_EQ(writer->subpicture[0].data.size(), 10u);
    // Masking the code to four bits would turn 21 into slot 5 and 31 into slot 15; both must stay
    // empty.
    EXPECT_TRUE(writer->subpicture[5].data.empty());  // 0x35 & 0x0F
    EXPECT_TRUE(writer->subpicture[15].data.empty()); // 0x3F & 0x0F
}

TEST_F(PassTest, MpegAudioIsConsumedAndWrittenNowhere) {
    Muxer m;
    m.pes({0xBD, 0x82}, 50);
    m.pes({0xC2}, 500);
    // 0xC0 here is the stream id of MPEG audio. As a substream behind 0xBD the same value is a DD+
    // stream of slot 0, and the two must not be mixed up.
    m.pes({0xC0}, 500, PesOptions().ptsDts().pstd());
    m.pes({0xBD, 0x82}, 50);
    rig.run(m.bytes(), Mode::Write);
    expectOutcome(rig.outcome(), m.expect(), false);
    // The packets of 0x82 before and after the MPEG audio both arrive, 50 bytes each, so it was
    // passed over by its exact length.
    EXPECT_EQ(rig.audio[2].data.size(), 100u);
    EXPECT_EQ(rig.audio[0].data.size(), 0u);
    EXPECT_EQ(rig.catalogue.AudioStreams[0], kNoStream);
}

TEST_F(PassTest, UncheckedBoxIsNotWrittenNorAnEmptySlot) {
    Muxer m;
    m.pes({0xBD, 0x82}, 100);
    m.pes({0xBD, 0xC3}, 100);
    m.pes({0xBD, 0x84}, 100);
    // Two reasons for no output: box 2 is unchecked though its slot has a sink, and box 4 is
    // checked though its slot has none. Slot 3 between them shows that writing goes on.
    rig.face.audioBoxes[2] = false;
    rig.slots.AudioOut[4] = nullptr; // checked, but the job opened no file for it
    rig.run(m.bytes(), Mode::Write);
    EXPECT_TRUE(rig.audio[2].data.empty());
    EXPECT_TRUE(rig.audio[4].data.empty());
    EXPECT_TRUE(sameBytes(rig.audio[3].data, m.expect().audio[3]));
}

TEST_F(PassTest, DiscLikeStreamAsTheMuxerExpects) {
    Muxer m;
    testmux::DiscWriter(m).writeGroups(5);
    rig.run(m.bytes(), Mode::Write);
    const auto expected = m.expect();
    EXPECT_EQ(rig.face.logLines,
              std::vector<std::string>{"It contains 1 video stream and 5 audio streams."});
    expectOutcome(rig.outcome(), expected, false);
    EXPECT_EQ(rig.catalogue.VideoStreams[0], 0x55);
    const StreamCode audio[] = {0xC0, 0x81, 0x8A, 0xA3, 0xB4};
    for (std::size_t slot = 0; slot < std::size(audio); ++slot) {
        EXPECT_EQ(rig.catalogue.AudioStreams[slot], audio[slot]);
        EXPECT_FALSE(rig.audio[slot].data.empty()) << "audio slot " << slot;
    }
    EXPECT_FALSE(rig.video[0].data.empty());
    EXPECT_FALSE(rig.subpicture[0].data.empty());
    EXPECT_FALSE(rig.subpicture[1].data.empty());
}

TEST_F(PassTest, GatesAreReadAtEachDecision) {
    Muxer m;
    testmux::DiscWriter(m).writeGroups(13 * 8); // 13 MiB
    const Slot lpcm{SlotKind::Audio, 3};
    // Pending input runs after a block is read and before it is scanned.
    rig.face.onProgress = [&](std::int64_t position) {
        // Position 4 MiB is reached when 64 blocks have been read, and the 64th, index 63, is not
        // yet scanned. The change therefore counts from block 63 on, and the one at 8 MiB from
        // block 127 on.
        if (position == 4 * 1048576) {
            rig.face.audioBoxes[3] = false;
        } else if (position == 8 * 1048576) {
            rig.face.audioBoxes[3] = true;
        }
    };
    rig.run(m.bytes(), Mode::Write);
    const auto expected = m.expect(testmux::kWholeStream, [&](Slot slot, std::uint64_t offset) {
        const std::uint64_t block = offset / 65536;
        return slot != lpcm || block < 63 || block >= 127;
    });
    expectOutcome(rig.outcome(), expected, false);
    // Guards against a stream with nothing to drop, which would match even if the gate were
    // ignored.
    EXPECT_LT(rig.audio[3].data.size(), m.expect().audio[3].size());
}

TEST_F(PassTest, ReadThatDeliversNothingEndsThePassWithAnError) {
    // With 0 delivered the first read comes back empty; with 70000 the third does, after 65536 and
    // 4464 bytes.
    for (std::size_t delivered : {std::size_t{0}, std::size_t{70000}}) {
        StallingSource source(200000, delivered);
        PassRig stalled;
        try {
            stalled.run(source, Mode::Detect);
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), "Stream read error");
        }
        // An empty read before the claimed end must stop the pass at once; trying again would
        // never end.
        EXPECT_LE(source.reads, 3);
        // passEnded() has to be called when the pass leaves by an exception too.
        EXPECT_EQ(stalled.face.ended, 1);
    }
}

TEST_F(PassTest, FailingWriteEndsThePassWithStreamWriteError) {
    Muxer m;
    for (int i = 0; i < 10; ++i) {
        m.pes({0xBD, 0xC0}, 100);
    }
    FullDiskSink full(250);
    rig.slots.AudioOut[0] = &full;
    try {
        rig.run(m.bytes(), Mode::Write);
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Stream write error");
    }
    const auto expected = m.expect().audio[0];
    // Two payloads of 100 bytes fit into 250; the third is refused whole, so 200 bytes remain, not
    // 250.
    EXPECT_EQ(full.data, std::vector<std::uint8_t>(expected.begin(), expected.begin() + 200));
    EXPECT_EQ(rig.face.ended, 1);
}

// Keeps lent payload where it lies and takes its copy only at release(), as an output that
// writes straight from the read storage does: bytes overwritten before the release show.
class HoldingSink final : public ByteSink {
public:
    void write(const std::uint8_t* d, std::size_t n) override { data.insert(data.end(), d, d + n); }
    // Stores only the view; the bytes still belong to the source and must stay unchanged until
    // release().
    void lend(const std::uint8_t* d, std::size_t n) override { held.push_back({d, n}); }
    // Appends the pieces in the order they were lent, then forgets them, so that a second release
    // adds nothing twice.
    void release() override {
        for (const auto& piece : held) {
            write(piece.data(), piece.size());
        }
        held.clear();
    }
    std::vector<std::uint8_t> data;
    std::vector<std::span<const std::uint8_t>> held;
};

// Hands out views of storage of its own, four blocks read at a time, and overwrites that
// storage at each refill.
class ReadAheadSource final : public ByteSource {
public:
    explicit ReadAheadSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t read(std::uint8_t* buffer, std::size_t n) override {
        const auto view = readView(buffer, n);
        std::copy(view.begin(), view.end(), buffer);
        return view.size();
    }
    std::int64_t position() const override { return static_cast<std::int64_t>(handedOut_); }
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::span<const std::uint8_t> readView(std::uint8_t*, std::size_t n) override {
        // Refills only when every byte read ahead has been handed out, so handedOut_ is then also
        // the file offset of the next bytes. ahead_ and aheadSize_ both start at 0, which makes
        // the first call refill.
        if (ahead_ == aheadSize_) {
            // The whole storage is spoiled first: the last refill may be shorter and would
            // otherwise leave old bytes intact behind it, hiding a view kept too long.
            std::fill(storage_.begin(), storage_.end(), std::uint8_t{0xEE});
            aheadSize_ = std::min(storage_.size(), bytes_.size() - handedOut_);
            std::copy_n(bytes_.begin() + static_cast<long>(handedOut_), aheadSize_,
                        storage_.begin());
            ahead_ = 0;
        }
        // A view never runs past the bytes read ahead, so it may be shorter than n; at the end of
        // the file it is empty.
        const std::size_t k = std::min(n, aheadSize_ - ahead_);
        const std::span<const std::uint8_t> view(storage_.data() + ahead_, k);
        ahead_ += k;
        handedOut_ += k;
        return view;
    }
    // True before the first read, whenever a refill has been used up, and at the end. With
    // requests of kBlockSize that is after each fourth one; lent pieces then have to be released
    // before the next read.
    bool overwritesOnNextRead() const override { return ahead_ == aheadSize_; }

private:
    std::span<const std::uint8_t> bytes_;
    std::vector<std::uint8_t> storage_ = std::vector<std::uint8_t>(4 * kBlockSize);
    std::size_t ahead_ = 0;
    std::size_t aheadSize_ = 0;
    std::size_t handedOut_ = 0;
};

// Puts holding sinks into the slots of a PassRig, whose own memory sinks then get nothing. The
// slots point into this object, so it must not be copied or moved.
struct HoldingRig {
    HoldingRig() {
        for (std::size_t i = 0; i < video.size(); ++i) {
            rig.slots.VideoOut[i] = &video[i];
        }
        for (std::size_t i = 0; i < audio.size(); ++i) {
            rig.slots.AudioOut[i] = &audio[i];
        }
        for (std::size_t i = 0; i < subpicture.size(); ++i) {
            rig.slots.SubpictureOut[i] = &subpicture[i];
        }
    }
    bool nothingHeld() const {
        const auto empty = [](const HoldingSink& sink) { return sink.held.empty(); };
        return std::all_of(video.begin(), video.end(), empty) &&
               std::all_of(audio.begin(), audio.end(), empty) &&
               std::all_of(subpicture.begin(), subpicture.end(), empty);
    }
    PassRig rig;
    std::array<HoldingSink, kVideoSlots> video;
    std::array<HoldingSink, kAudioSlots> audio;
    std::array<HoldingSink, kSubpictureBoxes> subpicture;
};

TEST_F(PassTest, LentPayloadIsTakenBeforeItsStorageIsReadOver) {
    Muxer m;
    writeLargePackets(m);
    testmux::DiscWriter(m).writeGroups(40);
    const auto expected = m.expect();
    MemorySource plain(m.bytes());
    ReadAheadSource readAhead(m.bytes());
    for (ByteSource* source :
         {static_cast<ByteSource*>(&plain), static_cast<ByteSource*>(&readAhead)}) {
        HoldingRig holding;
        holding.rig.run(*source, Mode::Write);
        EXPECT_TRUE(holding.nothingHeld());
        for (std::size_t i = 0; i < holding.video.size(); ++i) {
            EXPECT_TRUE(sameBytes(holding.video[i].data, expected.video[i])) << "video " << i;
        }
        for (std::size_t i = 0; i < holding.audio.size(); ++i) {
            EXPECT_TRUE(sameBytes(holding.audio[i].data, expected.audio[i])) << "audio " << i;
        }
        for (std::size_t i = 0; i < holding.subpicture.size(); ++i) {
            EXPECT_TRUE(sameBytes(holding.subpicture[i].data, expected.subpicture[i]))
                << "subpicture " << i;
        }
    }
}

TEST_F(PassTest, AFailingWriteLeavesTheOtherOutputsWithWhatWasLentToThem) {
    Muxer m;
    testmux::DiscWriter(m).writeGroups(40);
    const auto expected = m.expect();
    ReadAheadSource source(m.bytes());
    HoldingRig holding;
    FullDiskSink full(100000);
    holding.rig.slots.AudioOut[1] = &full;
    EXPECT_THROW(holding.rig.run(source, Mode::Write), FileError);
    // The pieces still held must be released although the pass throws, or the other outputs would
    // lose bytes already lent to them.
    EXPECT_TRUE(holding.nothingHeld());
    const auto& video = holding.video[0].data;
    EXPECT_FALSE(video.empty());
    EXPECT_LT(video.size(), expected.video[0].size());
    EXPECT_TRUE(std::equal(video.begin(), video.end(), expected.video[0].begin()));
}

#ifndef _WIN32

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A real output file that the system refuses to let grow: the write fails part way.
TEST_F(PassTest, OutputFileOverItsSizeLimitRaisesStreamWriteError) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("quorvel-engine-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Muxer m;
    for (int i = 0; i < 8; ++i) {
        m.pes({0xE0}, 3000);
    }
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error the
    // output can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    std::string error;
    {
        // The block closes the file before its bytes are read back below. The old limit returns
        // before that, so closing is not hindered by it.
        OutputFile out((dir / "video.bin").string());
        rig.slots.VideoOut[0] = &out;
        rlimit limited = old;
        // Only the soft limit is lowered, so the process may raise it again without privileges.
        // The stream holds 24000 bytes of video, of which 10000 fit.
        limited.rlim_cur = 10000;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        try {
            rig.run(m.bytes(), Mode::Write);
            // Bytes may still be buffered when the pass returns; flush() brings out a refusal that
            // would otherwise come only on closing.
            out.flush();
        } catch (const FileError& e) {
            error = e.what();
        }
        ::setrlimit(RLIMIT_FSIZE, &old);
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(error,
              "Stream write error: \"" + (dir / "video.bin").string() + "\": File too large");
    const auto expected = m.expect().video[0];
    // The system takes bytes up to the limit before it refuses, so the file holds exactly the
    // first 10000.
    EXPECT_EQ(readFile(dir / "video.bin"),
              std::vector<std::uint8_t>(expected.begin(), expected.begin() + 10000));
    std::filesystem::remove_all(dir);
}

TEST_F(PassTest, OutputFileOnAFullDeviceRaisesStreamWriteError) {
    const test::RefusingOutput refusing;
    if (refusing.path() != "/dev/full") {
        GTEST_SKIP() << "no /dev/full";
    }
    std::unique_ptr<OutputFile> out;
    try {
        out = std::make_unique<OutputFile>(refusing.path());
    } catch (const FileError& e) {
        GTEST_SKIP() << "OutputFile cannot be created on /dev/full: " << e.what();
    }
    Muxer m;
    m.pes({0xE0}, 3000);
    rig.slots.VideoOut[0] = out.get();
    try {
        rig.run(m.bytes(), Mode::Write);
        // 3000 bytes may fit into a buffer, so the refusal may show only here.
        out->flush();
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Stream write error: \"/dev/full\": No space left on device");
    }
}

#endif

} // namespace
