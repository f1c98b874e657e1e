// Test doubles around the engine, and the comparison with the test muxer's expectations.
#include "tests/engine/EngineRig.h"

#include <algorithm>
#include <cstring>

namespace quorvel::enginetest {

std::size_t StallingSource::read(std::uint8_t* buffer, std::size_t n) {
    ++reads;
    // position_ never passes delivered_, so the subtraction cannot wrap. Once all of that is
    // handed out, each read returns 0 while size() goes on claiming more.
    const std::size_t k = std::min(n, delivered_ - position_);
    // A run of 0xFF can hold no 00 00 01 start code, so these bytes name no stream.
    std::memset(buffer, 0xFF, k);
    position_ += k;
    return k;
}

std::size_t RepeatingSource::read(std::uint8_t* buffer, std::size_t n) {
    const auto k = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(n), size_ - position_));
    for (std::size_t done = 0; done < k;) {
        // The place in the block follows from the stream position, so a read may start and stop
        // anywhere. With a 10-byte block at position 7, a read of 8 copies 3 bytes from offset 7,
        // then 5 from offset 0. The block must not be empty, since its size is the divisor.
        const auto at =
            static_cast<std::size_t>(position_ % static_cast<std::int64_t>(block_.size()));
        const std::size_t run = std::min(k - done, block_.size() - at);
        std::memcpy(buffer + done, block_.data() + at, run);
        done += run;
        position_ += static_cast<std::int64_t>(run);
    }
    return k;
}

void MemorySink::write(const std::uint8_t* bytes, std::size_t n) {
    // Calls are counted apart from the bytes, so that a write of zero bytes shows too.
    ++writes;
    data.insert(data.end(), bytes, bytes + n);
}

void FullDiskSink::write(const std::uint8_t* bytes, std::size_t n) {
    // A write that does not fit is refused whole: it adds nothing, and what earlier writes left
    // stays.
    if (data.size() + n > capacity_) {
        throw FileError(kStreamWriteError);
    }
    data.insert(data.end(), bytes, bytes + n);
}

TestFace::TestFace() {
    videoBoxes.fill(true);
    audioBoxes.fill(true);
    subpictureBoxes.fill(true);
}

bool TestFace::isChecked(StreamKind kind, int box) const {
    const auto n = static_cast<std::size_t>(box);
    switch (kind) {
    case StreamKind::Video:
        return videoBoxes.at(n);
    case StreamKind::Audio:
        return audioBoxes.at(n);
    // Subpictures leave the switch and are answered below it, which gives every path a return
    // value. at() throws on a box number outside the array.
    case StreamKind::Subpicture:
        break;
    }
    return subpictureBoxes.at(n);
}

void TestFace::progress(const std::string& line) {
    progressLines.push_back(line);
    // The line is recorded before the hook runs. The hook gets the position blockRead() stored
    // last and may change the boxes, which later isChecked() calls then see.
    if (onProgress) {
        onProgress(lastPosition);
    }
}

void TestFace::blockRead(std::int64_t position, std::int64_t size) {
    (void)size;
    lastPosition = position;
    // Counts calls, not bytes: a short last block moves the clock by a whole second as well.
    ++secondsRun;
}

namespace {

class AllChecked final : public Gates {
public:
    bool isChecked(StreamKind, int) const override { return true; }
};

class VectorSink final : public ByteSink {
public:
    // Must be called before the first write(), as target_ is null until then. The vector stays the
    // caller's and has to outlive the sink.
    void bind(std::vector<std::uint8_t>& target) { target_ = &target; }
    void write(const std::uint8_t* data, std::size_t n) override {
        target_->insert(target_->end(), data, data + n);
    }

private:
    std::vector<std::uint8_t>* target_ = nullptr;
};

// Enters streams and routes payload the way a write pass does, into an Outcome.
class Recorder final : public ScanListener {
public:
    // slots_ gets pointers to this object's own sinks, and the sinks point into the caller's
    // Outcome, so a Recorder must stay where it was built and must not outlive that Outcome.
    explicit Recorder(Outcome& outcome) : outcome_(outcome) {
        for (std::size_t i = 0; i < video_.size(); ++i) {
            video_[i].bind(outcome.video[i]);
            slots_.VideoOut[i] = &video_[i];
        }
        for (std::size_t i = 0; i < audio_.size(); ++i) {
            audio_[i].bind(outcome.audio[i]);
            slots_.AudioOut[i] = &audio_[i];
        }
        for (std::size_t i = 0; i < subpicture_.size(); ++i) {
            subpicture_[i].bind(outcome.subpicture[i]);
            slots_.SubpictureOut[i] = &subpicture_[i];
        }
    }

    void streamFound(StreamType type, int slot, StreamCode code) override {
        if (outcome_.catalogue.enter(type, slot, code)) {
            outcome_.lines.push_back(detectionLine(type, slot));
        }
    }

    void payload(const ScannerState& state, const std::uint8_t* data, std::size_t n) override {
        // Payload for which writeTarget() gives null has no output and is dropped here.
        if (const OutputSlot* target = writeTarget(state, slots_, gates_)) {
            target->sink->write(data, n);
        }
    }

private:
    Outcome& outcome_;
    AllChecked gates_;
    OutputSlots slots_;
    std::array<VectorSink, kVideoSlots> video_;
    std::array<VectorSink, kAudioSlots> audio_;
    std::array<VectorSink, kSubpictureBoxes> subpicture_;
};

} // namespace

// A member added to Outcome has to be compared here too, or tests that hold two outcomes against
// each other will not notice it differ.
bool Outcome::operator==(const Outcome& other) const {
    return catalogue.VideoStreams == other.catalogue.VideoStreams &&
           catalogue.AudioStreams == other.catalogue.AudioStreams &&
           catalogue.SubpictureStreams == other.catalogue.SubpictureStreams &&
           lines == other.lines && video == other.video && audio == other.audio &&
           subpicture == other.subpicture;
}

Outcome scanInBlocks(std::span<const std::uint8_t> bytes, const std::vector<std::size_t>& cuts) {
    Outcome outcome;
    Recorder recorder(outcome);
    // One state serves all blocks, so a packet or start code cut by a block boundary goes on in
    // the next block. A new state per block would lose it.
    ScannerState state;
    for (auto block : testmux::splitAt(bytes, cuts)) {
        scanBlock(state, block.data(), block.size(), recorder);
    }
    return outcome;
}

// The slots point into this rig's own arrays: a copied rig would still write into the sinks of the
// first.
PassRig::PassRig() {
    for (std::size_t i = 0; i < video.size(); ++i) {
        slots.VideoOut[i] = &video[i];
    }
    for (std::size_t i = 0; i < audio.size(); ++i) {
        slots.AudioOut[i] = &audio[i];
    }
    for (std::size_t i = 0; i < subpicture.size(); ++i) {
        slots.SubpictureOut[i] = &subpicture[i];
    }
}

void PassRig::run(ByteSource& source, Mode mode, const std::string& fileName) {
    // The rig is itself the state of the pass, so a second run is given the catalogue, flags and
    // sink bytes the first one left; log lines add up as well.
    PassContext context{source, fileName, *this, face};
    demuxPass(context, mode);
}

void PassRig::run(std::span<const std::uint8_t> bytes, Mode mode) {
    MemorySource source(bytes);
    run(source, mode);
}

Outcome PassRig::outcome() const {
    Outcome o;
    o.catalogue = catalogue;
    // rfind() with position 0 matches only at the start of a line. Dropping the system-header line
    // makes the result comparable with scanInBlocks(), whose Recorder adds detection lines alone.
    std::copy_if(face.logLines.begin(), face.logLines.end(), std::back_inserter(o.lines),
                 [](const std::string& line) { return line.rfind("It contains ", 0) != 0; });
    for (std::size_t i = 0; i < video.size(); ++i) {
        o.video[i] = video[i].data;
    }
    for (std::size_t i = 0; i < audio.size(); ++i) {
        o.audio[i] = audio[i].data;
    }
    for (std::size_t i = 0; i < subpicture.size(); ++i) {
        o.subpicture[i] = subpicture[i].data;
    }
    return o;
}

::testing::AssertionResult sameBytes(const std::vector<std::uint8_t>& actual,
                                     const std::vector<std::uint8_t>& expected) {
    const auto mismatch =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    // Both ends must be reached, as one string may be the start of the other. For 3 bytes against
    // 5 that begin alike, the first difference is reported at byte 3.
    if (mismatch.first == actual.end() && mismatch.second == expected.end()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size()
           << " were expected; first difference at byte " << (mismatch.first - actual.begin());
}

void expectOutcome(const Outcome& actual, const testmux::Expected& expected, bool withLines) {
    EXPECT_EQ(actual.catalogue.VideoStreams, expected.videoStreams);
    EXPECT_EQ(actual.catalogue.AudioStreams, expected.audioStreams);
    EXPECT_EQ(actual.catalogue.SubpictureStreams, expected.subpictureStreams);
    if (withLines) {
        EXPECT_EQ(actual.lines, expected.detectionLines);
    }
    for (std::size_t i = 0; i < actual.video.size(); ++i) {
        EXPECT_TRUE(sameBytes(actual.video[i], expected.video[i])) << "video slot " << i;
    }
    for (std::size_t i = 0; i < actual.audio.size(); ++i) {
        EXPECT_TRUE(sameBytes(actual.audio[i], expected.audio[i])) << "audio slot " << i;
    }
    for (std::size_t i = 0; i < actual.subpicture.size(); ++i) {
        EXPECT_TRUE(sameBytes(actual.subpicture[i], expected.subpicture[i]))
            << "subpicture slot " << i;
    }
}

void writeEveryForm(testmux::Muxer& m) {
    using testmux::Contents;
    using testmux::PesOptions;
    m.packHeader();
    m.systemHeader(1, 5);
    m.pes({0xE0}, 30);
    m.pes({0xE1}, 25, PesOptions().ptsDts().pstd());
    m.pes({0xE2}, 20, PesOptions().noTimestamps().pstd()); // header ends with P-STD
    m.pes({0xE3}, 20, PesOptions().extensionFlags());      // ends after the flags byte
    m.vc1(0x55, 60, PesOptions().ptsDts().pstd().stuffing(2).fakeStartCodes());
    m.vc1(0x56, 18, PesOptions().noTimestamps());
    m.vc1(0x60, 15);                        // another extension: passed over
    m.pes({0xC1}, 22, PesOptions().pstd()); // MPEG audio: written nowhere
    m.packHeader(3);
    m.pes({0xBD, 0x80}, 30, PesOptions().stuffing(3));
    m.pes({0xBD, 0x8A}, 25, PesOptions().noTimestamps());
    m.pes({0xBD, 0xC3}, 25, PesOptions().ptsDts());
    m.pes({0xBD, 0xA2}, 24, PesOptions().noTimestamps().extensionFlags());
    m.pes({0xBD, 0xAC}, 21); // LPCM carry-over: slot 12
    m.pes({0xBD, 0xB5}, 26, PesOptions().pstd());
    m.pes({0xBD, 0xBD}, 19, PesOptions().noTimestamps().pstd().stuffing(1)); // MLP slot 13
    m.pes({0xBD, 0x21}, 17);
    m.pes({0xBD, 0x34}, 16); // subpicture 20: catalogued, never written
    m.pes({0xBD, 0x45}, 12); // unrecognised
    m.pes({0xBD, 0xA9}, 12); // the last audio kind is MLP: passed over
    // These packets must be passed over by their length: a scanner that looked inside would take
    // the fake start codes for packets.
    m.skipPacket(0xBE, 40, Contents::FakeStartCodes);
    m.skipPacket(0xBC, 30, Contents::FakeStartCodes);
    m.skipPacket(0xBF, 50, Contents::FakeStartCodes);
    m.zeroLengthPacket(0xE0);
    m.packHeader();
    m.zeroLengthPacket(0xBD);
    m.pes({0xBD, 0x81}, 14);
    // The 0x83 and 0xE0 packets behind the short ones show that the scanner finds its way back:
    // losing step would leave bytes missing in their slots.
    m.pes({0xBD, 0x82}, 0, PesOptions().tooShort(0));
    m.pes({0xBD, 0x83}, 20);
    m.pes({0xE1}, 0, PesOptions().tooShort(5));
    m.pes({0xBD, 0x84}, 0); // the header fills the packet
    m.pes({0xE0}, 10);
    m.pes({0xE4}, 15); // not a stream the scanner knows: read byte by byte
    m.pes({0xBD, 0x85}, 200, PesOptions().fakeStartCodes());
}

void padTo(testmux::Muxer& m, std::uint64_t size) {
    while (m.offset() < size) {
        const std::uint64_t left = size - m.offset(); // under six bytes: skipPacket refuses
        // A packet holds 6 bytes of header and at most 65535 of payload. While more than 65541
        // bytes are left, one of 60006 is written, which leaves at least 5536, so the last packet
        // still has room for its header. From 0 to 100000: 60006 bytes, then 39994.
        m.skipPacket(0xBE, static_cast<std::size_t>(left <= 6 + 0xFFFF ? left - 6 : 60000));
    }
}

StreamCode entryOf(const Catalogue& catalogue, testmux::Slot slot) {
    const auto n = static_cast<std::size_t>(slot.number);
    switch (slot.kind) {
    case testmux::SlotKind::Video:
        return catalogue.VideoStreams.at(n);
    case testmux::SlotKind::Audio:
        return catalogue.AudioStreams.at(n);
    case testmux::SlotKind::Subpicture:
        break;
    }
    return catalogue.SubpictureStreams.at(n);
}

// Returns a reference into `outcome`, valid only as long as that object lives.
const std::vector<std::uint8_t>& outputOf(const Outcome& outcome, testmux::Slot slot) {
    const auto n = static_cast<std::size_t>(slot.number);
    switch (slot.kind) {
    case testmux::SlotKind::Video:
        return outcome.video.at(n);
    case testmux::SlotKind::Audio:
        return outcome.audio.at(n);
    case testmux::SlotKind::Subpicture:
        break;
    }
    return outcome.subpicture.at(n);
}

} // namespace quorvel::enginetest
