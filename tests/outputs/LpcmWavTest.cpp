// LPCM written as WAV: every format the header can state, packets cut anywhere, the second
// file, a format change, RF64 past 4 GiB, and a file cut short by a failure or a Cancel.
#include "outputs/LpcmWavOutput.h"
#include "tests/engine/EngineRig.h"
#include "tests/support/LpcmSamples.h"
#include "tests/support/TempFolder.h"

#include <cstring>
#include <memory>

using namespace quorvel;
using namespace quorvel::enginetest;
using testmux::LpcmLayout;
using testmux::LpcmSamples;
using testmux::Muxer;
using testmux::PesOptions;

namespace {

// The low bits of these sub-stream ids give the audio slot, so the two streams of a test land in
// different outputs of the same pass.
constexpr std::uint8_t kLpcmId = 0xA1; // audio slot 1
constexpr std::uint8_t kDdId = 0x80;   // audio slot 0, written raw beside it

// A file in memory that can take `capacity` bytes, then fails as a full disk does, keeping
// what fitted.
class MemoryFile {
public:
    std::vector<std::uint8_t> data;
    // The default never fills. A test that wants a full disk sets this before its pass; it must
    // not be set below what `data` already holds, since `write` subtracts the one from the other.
    std::size_t capacity = SIZE_MAX;
};

// Stores into a MemoryFile owned elsewhere, so the bytes can still be read after the output that
// owns this sink is gone. The MemoryFile must outlive the sink.
class MemoryFileSink final : public RewritableSink {
public:
    explicit MemoryFileSink(MemoryFile& file) : file_(file) {}
    void write(const std::uint8_t* bytes, std::size_t n) override {
        // The room left decides how much is taken: with a capacity of 100 and 90 bytes held, a
        // write of 18 keeps 10 and then throws. The part that fitted stays in the file, so a test
        // can see what a header has to say about a torn frame.
        const std::size_t fits = std::min(n, file_.capacity - file_.data.size());
        file_.data.insert(file_.data.end(), bytes, bytes + fits);
        if (fits < n) {
            throw FileError(kStreamWriteError);
        }
    }
    void overwrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) override {
        // Patches bytes already written and never grows the file, so it still works once the
        // capacity is used up. A failed ASSERT returns from this function, which keeps the memcpy
        // below from writing past the vector.
        ASSERT_LE(offset + n, file_.data.size());
        std::memcpy(file_.data.data() + offset, bytes, n);
    }
    std::uint64_t length() const override { return file_.data.size(); }

private:
    MemoryFile& file_;
};

// What a WAV reader finds in a file: the chunks walked by their sizes.
struct WavInfo {
    std::string form; // "RIFF" or "RF64"
    // Taken from the 32-bit field first and replaced by the 64-bit value when a ds64 chunk
    // follows.
    std::uint64_t riffSize = 0;
    std::uint16_t formatTag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint32_t byteRate = 0;
    std::uint16_t blockAlign = 0;
    std::uint16_t bits = 0;
    // This and the next two fields keep their defaults unless the fmt chunk has the 40 bytes of
    // the extensible form.
    std::uint16_t validBits = 0;
    std::uint32_t channelMask = 0;
    bool pcmSubformat = false;
    bool hasDs64 = false;
    std::uint64_t ds64Data = 0;
    std::uint64_t ds64Frames = 0;
    std::uint64_t dataSize = 0;
    // Stays 0 when the walk finds no data chunk; `dataOf` then returns no bytes.
    std::size_t dataOffset = 0;
};

// Reads a little-endian number from its highest byte down: the bytes 10 27 give 0x27 first, then
// 0x2710, which is 10000. The access through at() throws past the end, so a header cut short fails
// the test instead of reading stray memory.
std::uint64_t le(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        v = v << 8 | b.at(at + static_cast<std::size_t>(i));
    }
    return v;
}

// Needs four bytes at `at`: the iterators are not checked as at() is.
std::string tagAt(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                       b.begin() + static_cast<std::ptrdiff_t>(at + 4));
}

// Walks the chunks from byte 12 and stops at the data chunk's header, without asking for the
// samples behind it. That lets the tests pass in a bare header, or just the first bytes of a huge
// file. It needs at least the 12 bytes of the form header, so an output that may be empty is
// checked before it comes here.
WavInfo readWav(const std::vector<std::uint8_t>& b) {
    WavInfo info;
    info.form = tagAt(b, 0);
    info.riffSize = le(b, 4, 4);
    EXPECT_EQ(tagAt(b, 8), "WAVE");
    std::size_t at = 12;
    // A chunk header takes 8 bytes; with fewer left there is nothing more to read.
    while (at + 8 <= b.size()) {
        const std::string id = tagAt(b, at);
        const std::uint64_t size = le(b, at + 4, 4);
        const std::size_t body = at + 8;
        if (id == "ds64") {
            info.hasDs64 = true;
            info.riffSize = le(b, body, 8);
            info.ds64Data = le(b, body + 8, 8);
            info.ds64Frames = le(b, body + 16, 8);
        } else if (id == "fmt ") {
            info.formatTag = static_cast<std::uint16_t>(le(b, body, 2));
            info.channels = static_cast<std::uint16_t>(le(b, body + 2, 2));
            info.rate = static_cast<std::uint32_t>(le(b, body + 4, 4));
            info.byteRate = static_cast<std::uint32_t>(le(b, body + 8, 4));
            info.blockAlign = static_cast<std::uint16_t>(le(b, body + 12, 2));
            info.bits = static_cast<std::uint16_t>(le(b, body + 14, 2));
            // 40 bytes are the 16 common ones, a 2-byte extension size and the 22 bytes it
            // announces: 2 of valid bits, 4 of channel mask and 16 of subformat.
            if (size == 40) {
                EXPECT_EQ(le(b, body + 16, 2), 22u);
                info.validBits = static_cast<std::uint16_t>(le(b, body + 18, 2));
                info.channelMask = static_cast<std::uint32_t>(le(b, body + 20, 4));
                const std::vector<std::uint8_t> pcm{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                    0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
                info.pcmSubformat = std::equal(pcm.begin(), pcm.end(),
                                               b.begin() + static_cast<std::ptrdiff_t>(body + 24));
            }
        } else if (id == "data") {
            // In an RF64 file the 32-bit size is all ones and the true one lies in ds64. Both
            // conditions are needed: without a ds64 chunk, all ones is taken as a plain size. The
            // ds64 chunk must therefore come before the data chunk.
            info.dataSize = info.hasDs64 && size == 0xFFFFFFFFu ? info.ds64Data : size;
            info.dataOffset = body;
            break;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte that the size
        // doesn't count: a body of 5 bytes moves the walk on by 6.
        at = body + size + (size & 1);
    }
    return info;
}

std::vector<std::uint8_t> dataOf(const std::vector<std::uint8_t>& file) {
    const WavInfo info = readWav(file);
    const auto from = file.begin() + static_cast<std::ptrdiff_t>(info.dataOffset);
    // Checked before the end iterator is made, as a size beyond the file would put it out of
    // range. ADD_FAILURE is used because an ASSERT can't return from a function that has a result.
    if (info.dataOffset + info.dataSize > file.size()) {
        ADD_FAILURE() << "data chunk of " << info.dataSize << " bytes in a file of " << file.size();
        return {};
    }
    return {from, from + static_cast<std::ptrdiff_t>(info.dataSize)};
}

// The header fields of a WAV of this format, from the WAV conventions.
void expectFormat(const WavInfo& info, const LpcmLayout& layout) {
    // Either condition alone is enough: 16-bit stereo keeps the plain PCM tag 1, while 24-bit
    // stereo and 16-bit with 3 channels both need the extensible form.
    const bool extensible = layout.channels > 2 || layout.bits > 16;
    // 20-bit samples are stored in 24-bit containers, so `bits` and `blockAlign` speak of 24 while
    // `validBits` still says 20.
    const int container = layout.bits == 16 ? 16 : 24;
    // Indexed by channel count less one, so the layout must have 1 to 8 channels. Each mask has as
    // many bits set as there are channels: 0x3F has six, 0x13F seven.
    const std::array<std::uint32_t, 8> usualMasks{0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x13F, 0x63F};
    EXPECT_EQ(info.formatTag, extensible ? 0xFFFE : 1);
    EXPECT_EQ(info.channels, layout.channels);
    EXPECT_EQ(info.rate, static_cast<std::uint32_t>(layout.rate));
    EXPECT_EQ(info.bits, container);
    // Six channels of 24 bits make 6 * 24 / 8 = 18 bytes a frame, and at 96 kHz a byte rate of
    // 96000 * 18 = 1728000.
    EXPECT_EQ(info.blockAlign, layout.channels * container / 8);
    EXPECT_EQ(info.byteRate,
              static_cast<std::uint32_t>(layout.rate * layout.channels * container / 8));
    // The plain form has no such fields, so `readWav` leaves them at their defaults and there is
    // nothing to compare.
    if (extensible) {
        EXPECT_EQ(info.validBits, layout.bits);
        EXPECT_EQ(info.channelMask, usualMasks[static_cast<std::size_t>(layout.channels - 1)]);
        EXPECT_TRUE(info.pcmSubformat);
    }
}

// Cuts `bytes` into packets of the sizes given, taken in turn, each of the LPCM stream
// `fields` and followed by a DD packet; returns where each LPCM packet's payload starts.
std::vector<std::uint64_t> writePackets(Muxer& mux, std::span<const std::uint8_t> bytes,
                                        const std::vector<std::size_t>& sizes,
                                        std::uint8_t fields) {
    std::vector<std::uint64_t> starts;
    const PesOptions options = PesOptions().lpcmFormat(fields);
    std::size_t turn = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        // The sizes are used round and round and the last packet takes what is left. `sizes` must
        // not be empty or hold a zero: a zero would add a packet without moving `at`.
        const std::size_t n = std::min(sizes[turn++ % sizes.size()], bytes.size() - at);
        // `turn` has already been raised for this packet, so pack headers come before the 1st,
        // 8th, 15th packet and so on.
        if (turn % 7 == 1) {
            mux.packHeader();
        }
        // Must be taken after a pack header is added and before the packet is: at this point the
        // muxer's offset is where the packet will begin, and its header size leads on to the
        // payload. The warnings about a format are checked against these offsets.
        starts.push_back(mux.offset() + Muxer::headerSize({0xBD, kLpcmId}, options));
        mux.pes({0xBD, kLpcmId}, bytes.subspan(at, n), options);
        // The size runs through 98, 99, 100, 101 and 97, so the DD packets keep shifting where the
        // LPCM packets fall in the stream.
        mux.pes({0xBD, kDdId}, 97 + turn % 5);
        at += n;
    }
    return starts;
}

// One or more write passes into an LPCM WAV output (audio slot 1) and a raw DD output
// (audio slot 0), as a Demux job runs them.
class WavRig : public PassState {
public:
    // The argument is made before `file` is constructed. This works because the sink just binds a
    // reference to it and touches it no earlier than the first write.
    WavRig() : WavRig(std::make_unique<MemoryFileSink>(file)) {}
    // With a sink of the caller's own, such as a file on disk, `file` stays empty and the result
    // must be read from where that sink writes.
    explicit WavRig(std::unique_ptr<RewritableSink> sink) {
        output = std::make_unique<LpcmWavOutput>(
            std::move(sink), "FEATURE_1.LPCM.stream.01.wav", "LPCM audio stream 1",
            [this](const std::string& line) { warnings.push_back(line); }, &notes);
        // The slots hold plain pointers; the rig keeps ownership. After `output` is reset, slot 1
        // must not be used by another pass.
        slots.AudioOut[0] = &dd;
        slots.AudioOut[1] = output.get();
    }

    // Can be called several times before `finish`: the same output receives every pass, which is
    // how a group begun in one file is completed from the next. The file name appears in the
    // warnings.
    void pass(ByteSource& source, const std::string& fileName = "FEATURE_1.EVO") {
        PassContext context{source, fileName, *this, face};
        demuxPass(context, Mode::Write);
    }
    void pass(std::span<const std::uint8_t> bytes, const std::string& fileName = "FEATURE_1.EVO") {
        MemorySource source(bytes);
        pass(source, fileName);
    }
    // The job's end: what is held back handed on, the header patched.
    void finish() { output->flush(); }

    TestFace face;
    MemoryFile file;
    MemorySink dd;
    std::vector<std::string> warnings;
    TrackNotes notes;
    // Declared last and so destroyed first, while the file, the warnings and the notes it refers
    // to still exist. The output can still patch its header when it is destroyed, so moving this
    // above them would leave it with dead references.
    std::unique_ptr<LpcmWavOutput> output;
};

// The sample frames the notes must count: the WAV data the samples make, in whole frames.
std::uint64_t framesOf(const LpcmSamples& samples, const LpcmLayout& layout) {
    // Sized by the WAV container, not by the bits stated: a 20-bit sample counts as 3 bytes, so a
    // 6-channel frame is 18.
    const int sampleBytes = layout.bits == 16 ? 2 : 3;
    return samples.wavData().size() / static_cast<std::size_t>(sampleBytes * layout.channels);
}

TEST(LpcmWav, EveryFormatTheHeaderCanStateBecomesItsWav) {
    const std::vector<std::size_t> sizes{2011, 1, 7, 1500, 2, 333}; // most cut inside a group
    for (const int bits : {16, 20, 24}) {
        for (int channels = 1; channels <= 8; ++channels) {
            for (const int rate : {48000, 96000, 44100, 32000}) {
                const LpcmLayout layout{bits, rate, channels};
                SCOPED_TRACE(::testing::Message()
                             << bits << " bits, " << channels << " channels, " << rate << " Hz");
                const LpcmSamples samples(layout, 700, static_cast<std::uint32_t>(bits + channels));
                Muxer mux(3);
                mux.packHeader();
                mux.systemHeader(0, 2);
                writePackets(mux, samples.packed(), sizes, layout.fields());

                WavRig rig;
                rig.pass(mux.bytes());
                rig.finish();

                const WavInfo info = readWav(rig.file.data);
                EXPECT_EQ(info.form, "RIFF");
                expectFormat(info, layout);
                // A RIFF size leaves out the form tag and the size field itself, 8 bytes together.
                EXPECT_EQ(info.riffSize, rig.file.data.size() - 8);
                // 700 frames make an even number of data bytes in every layout, 2100 for 24-bit
                // mono for example, so no pad byte follows and the data must end the file exactly.
                EXPECT_EQ(info.dataOffset + info.dataSize, rig.file.data.size());
                EXPECT_TRUE(sameBytes(dataOf(rig.file.data), samples.wavData()));
                // The DD packets between the LPCM ones must come through untouched, which shows
                // that the regrouping doesn't disturb the neighbouring slot.
                EXPECT_TRUE(sameBytes(rig.dd.data, mux.expect().audio[0]));
                EXPECT_TRUE(rig.warnings.empty());
                // The notes count frames, one sample of every channel, and neither bytes nor
                // single samples.
                EXPECT_EQ(rig.notes.written, framesOf(samples, layout));
                EXPECT_EQ(rig.notes.measure, "sample");
            }
        }
    }
}

// The strongest test of the carry-over: every packet size from one byte up, and packets long
// enough to cross the 64 KiB blocks of the pass.
TEST(LpcmWav, PacketsCutAnywhereGiveTheSameSamples) {
    for (const LpcmLayout layout :
         {LpcmLayout{24, 96000, 6}, LpcmLayout{20, 48000, 3}, LpcmLayout{16, 48000, 5}}) {
        const LpcmSamples samples(layout, 900, 11);
        std::vector<std::size_t> sizes;
        // A frame of the first layout has 18 bytes, so sizes up to 90 span five of them, and the
        // cuts fall at changing places inside a frame as well as between frames.
        for (std::size_t size = 1; size <= 90; ++size) {
            sizes = {size};
            Muxer mux(5);
            writePackets(mux, samples.packed(), sizes, layout.fields());
            WavRig rig;
            rig.pass(mux.bytes());
            rig.finish();
            // Stops at the first size that fails, as the message names it and the remaining sizes
            // would mostly repeat the same fault.
            ASSERT_TRUE(sameBytes(dataOf(rig.file.data), samples.wavData()))
                << layout.bits << " bits, " << layout.channels << " channels, packets of " << size;
        }
        const LpcmSamples many(layout, 60000, 12);
        Muxer mux(6);
        writePackets(mux, many.packed(), {65000, 40001, 30011}, layout.fields());
        // Guards the test itself: with a shorter stream the packets might not cross a block
        // boundary, and the check below would pass without having tried it.
        ASSERT_GT(mux.bytes().size(), 3 * kBlockSize);
        WavRig rig;
        rig.pass(mux.bytes());
        rig.finish();
        EXPECT_TRUE(sameBytes(dataOf(rig.file.data), many.wavData()));
    }
}

// Every kernel this processor has regroups every 20- and 24-bit layout alike, in stretches of
// one byte to several thousand: the units a wide step leaves to a narrower one, and the
// groups held from one stretch to the next, meet each kernel. Each stretch lies in storage of
// its own size, and the output has just the room promised, so a step that reads or writes
// past its bytes shows under the address sanitizer.
TEST(LpcmWav, EveryKernelOfThisProcessorRegroupsAlike) {
    const std::vector<std::size_t> sizes{1, 7, 61, 125, 1000, 4096, 36, 59};
    for (const LpcmKernel kernel : lpcmKernels()) {
        for (const int bits : {20, 24}) {
            for (int channels = 1; channels <= 8; ++channels) {
                const LpcmLayout layout{bits, 48000, channels};
                SCOPED_TRACE(::testing::Message() << "kernel " << static_cast<int>(kernel) << ", "
                                                  << bits << " bits, " << channels << " channels");
                const LpcmSamples samples(layout, 3000, static_cast<std::uint32_t>(channels));
                // The kernel is named here instead of being left to the output's own choice;
                // otherwise a machine would test just the one it picks.
                LpcmRegrouper regrouper(LpcmFormat{bits, 48000, channels}, kernel);
                const std::vector<std::uint8_t>& packed = samples.packed();
                std::vector<std::uint8_t> wav;
                std::size_t turn = 0;
                for (std::size_t at = 0; at < packed.size();) {
                    const std::size_t n =
                        std::min(sizes[turn++ % sizes.size()], packed.size() - at);
                    const auto from = packed.begin() + static_cast<std::ptrdiff_t>(at);
                    // A copy of exactly `n` bytes, since a view into `packed` would let a read
                    // past the stretch land on valid memory and go unnoticed.
                    const std::vector<std::uint8_t> stretch(from,
                                                            from + static_cast<std::ptrdiff_t>(n));
                    // Asked for before each stretch. `convert` may make less than this bound,
                    // which is why only the first `made` bytes are appended below.
                    std::vector<std::uint8_t> room(regrouper.mostOutput(n));
                    const std::size_t made = regrouper.convert(stretch.data(), n, room.data());
                    wav.insert(wav.end(), room.begin(),
                               room.begin() + static_cast<std::ptrdiff_t>(made));
                    at += n;
                }
                // The samples end with a whole group, so bytes still held here would be samples
                // missing from the output.
                EXPECT_EQ(regrouper.heldBytes(), 0u);
                EXPECT_TRUE(sameBytes(wav, samples.wavData()));
            }
        }
    }
}

// A file on disk takes the samples into its own buffer: packets of many sizes, past several
// refills of it; whether the job's end flushes the output or only closes it.
TEST(LpcmWav, AWavFileOnDiskHoldsTheSamples) {
    const LpcmLayout layout{24, 96000, 6};
    const LpcmSamples samples(layout, 100000, 13); // 1.8 MB of samples
    Muxer mux(7);
    writePackets(mux, samples.packed(), {2011, 1, 333, 65000}, layout.fields());
    test::TempFolder folder;
    const auto path = folder.path() / "FEATURE_1.LPCM.stream.01.wav";
    for (const bool flushed : {true, false}) {
        {
            // The rig lives in a scope of its own so that the output and its file are closed
            // before the file is read back. In the round without `finish`, closing alone has to
            // write out the buffer and patch the header.
            WavRig rig(std::make_unique<OutputFile>(path.string()));
            rig.pass(mux.bytes());
            if (flushed) {
                rig.finish();
            }
        }
        const std::string text = test::readWholeFile(path);
        const std::vector<std::uint8_t> written(text.begin(), text.end());
        const WavInfo info = readWav(written);
        expectFormat(info, layout);
        EXPECT_EQ(info.dataOffset + info.dataSize, written.size()) << flushed;
        EXPECT_TRUE(sameBytes(dataOf(written), samples.wavData())) << flushed;
    }
}

TEST(LpcmWav, AGroupCutByTheEndOfTheFirstFileGoesOnInTheSecond) {
    const LpcmLayout layout{24, 48000, 6};
    const LpcmSamples samples(layout, 2000, 21);
    // 2000 frames of 18 bytes are 36000 bytes; half and 5 more is 18005, which is 1000 frames and
    // 5 bytes of the next.
    const std::size_t half = samples.packed().size() / 2 + 5; // inside a group
    // Keeps the test honest if the sample count or the layout is changed: a cut between groups
    // would leave nothing to carry over.
    ASSERT_NE(half % samples.packedBytesPerGroup(), 0u);
    const std::span<const std::uint8_t> packed(samples.packed());
    Muxer first(1);
    writePackets(first, packed.first(half), {1777}, layout.fields());
    Muxer second(2);
    writePackets(second, packed.subspan(half), {1777}, layout.fields());

    WavRig rig;
    // No `finish` between the two passes: the cut group has to stay held in the output until the
    // second file brings its other part.
    rig.pass(first.bytes(), "FEATURE_1.EVO");
    rig.pass(second.bytes(), "FEATURE_2.EVO");
    rig.finish();
    EXPECT_TRUE(sameBytes(dataOf(rig.file.data), samples.wavData()));
    expectFormat(readWav(rig.file.data), layout);
}

struct FormatEnd {
    const char* what;
    // The format byte that the later packets state in their LPCM header; their payload itself
    // plays no part in the change.
    std::uint8_t laterFields;
    std::string expectedChange;
};

TEST(LpcmWav, APacketOfAnotherFormatEndsTheFileAndTheJobGoesOn) {
    const LpcmLayout layout{24, 96000, 6};
    const std::vector<FormatEnd> cases{
        {"another format", LpcmLayout{16, 48000, 2}.fields(),
         "changes from 24-bit 96 kHz 6 channels to 16-bit 48 kHz 2 channels"},
        {"the reserved quantization", 0xC5,
         "changes from 24-bit 96 kHz 6 channels to an unknown format"},
        {"another rate alone", LpcmLayout{24, 44100, 6}.fields(),
         "changes from 24-bit 96 kHz 6 channels to 24-bit 44.1 kHz 6 channels"},
    };
    for (const FormatEnd& c : cases) {
        SCOPED_TRACE(c.what);
        const LpcmSamples before(layout, 1000, 31);
        const LpcmSamples after(layout, 1000, 32);
        Muxer mux(4);
        mux.packHeader();
        writePackets(mux, before.packed(), {1003}, layout.fields()); // ends inside a group
        // 4000 bytes in packets of 2000 give two packets of the other format. The warning must
        // name the first, `starts[0]`.
        const std::vector<std::uint64_t> starts = writePackets(
            mux, std::span<const std::uint8_t>(after.packed()).first(4000), {2000}, c.laterFields);
        // Going back to the first format must not reopen the file: these samples are absent from
        // the data expected below.
        writePackets(mux, after.packed(), {1500}, layout.fields()); // the first format again

        WavRig rig;
        rig.pass(mux.bytes());
        rig.finish();
        // One warning for the whole stream, although a second packet of the other format and many
        // more packets follow the first.
        ASSERT_EQ(rig.warnings.size(), 1u);
        EXPECT_EQ(rig.warnings[0],
                  "Warning: LPCM audio stream 1 " + c.expectedChange + " at byte " +
                      std::to_string(starts[0]) +
                      " of FEATURE_1.EVO; a WAV file cannot change its format, so "
                      "FEATURE_1.LPCM.stream.01.wav ends there and the rest of the stream is "
                      "not written.");
        EXPECT_TRUE(rig.output->ended());
        EXPECT_TRUE(sameBytes(dataOf(rig.file.data), before.wavData()));
        EXPECT_EQ(rig.notes.written, framesOf(before, layout));
        expectFormat(readWav(rig.file.data), layout);
        EXPECT_TRUE(sameBytes(rig.dd.data, mux.expect().audio[0])); // the other stream goes on
    }
}

TEST(LpcmWav, AFirstPacketOfNoWavFormatLeavesNoSamples) {
    Muxer mux(8);
    const std::vector<std::uint8_t> bytes(600, 0x55);
    // The packet size equals the byte count, so there is one packet and `front` is its payload's
    // offset.
    const std::uint64_t start = writePackets(mux, bytes, {600}, 0xC1).front();
    WavRig rig;
    rig.pass(mux.bytes());
    rig.finish();
    // Not even a header is written, as there is no format to put into one. This is also why
    // `readWav` isn't called here.
    EXPECT_TRUE(rig.file.data.empty());
    EXPECT_EQ(rig.notes.written, 0u); // which leaves it out of a film
    ASSERT_EQ(rig.warnings.size(), 1u);
    EXPECT_EQ(rig.warnings[0], "Warning: LPCM audio stream 1 states an unknown format at byte " +
                                   std::to_string(start) +
                                   " of FEATURE_1.EVO; there is no WAV format for it, so "
                                   "FEATURE_1.LPCM.stream.01.wav holds no samples and the rest "
                                   "of the stream is not written.");
}

// Counts what is written and keeps only the first bytes, where the header lies.
class CountingFile final : public RewritableSink {
public:
    void write(const std::uint8_t* bytes, std::size_t n) override {
        // Past 256 bytes the loop ends at once, so a write of many megabytes costs no more than
        // the addition to `written`.
        for (std::size_t i = 0; i < n && head.size() < 256; ++i) {
            head.push_back(bytes[i]);
        }
        written += n;
    }
    void overwrite(std::uint64_t offset, const std::uint8_t* bytes, std::size_t n) override {
        // Patches are accepted only within the kept bytes, and they don't add to `written`, which
        // therefore stays the true file length.
        ASSERT_LE(offset + n, head.size());
        std::memcpy(head.data() + offset, bytes, n);
    }
    std::uint64_t length() const override { return written; }
    std::vector<std::uint8_t> head;
    std::uint64_t written = 0;
};

TEST(LpcmWav, AStreamPastFourGibibytesIsWrittenAsRf64) {
    const LpcmFormat format{24, 96000, 6}; // 18-byte frames
    const std::size_t header = wavHeader(format, 0).size();
    const std::uint64_t frame = 18;
    // The largest data that a 32-bit RIFF size still holds, in whole frames, and one frame more.
    const std::uint64_t largestRiff = (0xFFFFFFFFull - (header - 8)) / frame * frame;

    const WavInfo riff = readWav(wavHeader(format, largestRiff));
    EXPECT_EQ(riff.form, "RIFF");
    EXPECT_EQ(riff.riffSize, header - 8 + largestRiff);
    EXPECT_EQ(riff.dataSize, largestRiff);

    const std::uint64_t past = largestRiff + frame;
    const std::vector<std::uint8_t> rf64Header = wavHeader(format, past);
    EXPECT_EQ(rf64Header.size(), header); // the same length: rewritten in place
    const WavInfo rf64 = readWav(rf64Header);
    EXPECT_EQ(rf64.form, "RF64");
    EXPECT_EQ(le(rf64Header, 4, 4), 0xFFFFFFFFu);
    EXPECT_TRUE(rf64.hasDs64);
    EXPECT_EQ(rf64.riffSize, header - 8 + past);
    EXPECT_EQ(rf64.ds64Data, past);
    EXPECT_EQ(rf64.ds64Frames, past / frame);
    // The data chunk's 32-bit size is the last field before the samples, hence 4 bytes back from
    // the data offset.
    EXPECT_EQ(le(rf64Header, rf64.dataOffset - 4, 4), 0xFFFFFFFFu);
    EXPECT_EQ(rf64.dataSize, past);
    expectFormat(rf64, LpcmLayout{24, 96000, 6});

    // The writer, through 5 GiB of samples that are counted, not kept.
    CountingFile file;
    {
        WavWriter writer(file, format);
        const std::vector<std::uint8_t> chunk(frame << 22, 0x5A); // 72 MiB
        const std::uint64_t total = 5ull << 30;
        std::uint64_t done = 0;
        // 71 chunks of 75497472 bytes fit into the 5 GiB, 5360320512 bytes in all; a 72nd would
        // exceed it. That is well past what a RIFF size can hold.
        for (; done + chunk.size() <= total; done += chunk.size()) {
            writer.write(chunk.data(), chunk.size());
        }
        // The final sizes are known only now, so the header at the start of the file is patched
        // here, and becomes RF64.
        writer.finish();
        EXPECT_EQ(writer.dataBytes(), done);
    }
    const WavInfo written = readWav(file.head);
    EXPECT_EQ(written.form, "RF64");
    EXPECT_EQ(written.ds64Data, file.written - header);
    EXPECT_EQ(written.riffSize, file.written - 8);
    EXPECT_EQ(written.ds64Frames, (file.written - header) / frame);
}

TEST(LpcmWav, AFailedWriteLeavesAHeaderThatMatchesTheSamples) {
    const LpcmLayout layout{24, 48000, 6};
    const LpcmSamples samples(layout, 3000, 41);
    Muxer mux(9);
    writePackets(mux, samples.packed(), {2001}, layout.fields());
    const std::size_t frame = 18;

    WavRig rig;
    // Behind a 104-byte header there is room for 20007 bytes: 1111 frames of 18 bytes, which are
    // 19998, and 9 bytes of a torn one.
    rig.file.capacity = 104 + 20000 + 7; // the disk fills inside a frame
    EXPECT_THROW(rig.pass(mux.bytes()), FileError);
    // No `finish` here, as after a failed job: destroying the output has to patch the header by
    // itself. That needs no room on the full disk, since it overwrites bytes already there.
    rig.output.reset(); // the job's clean-up closes the file
    const WavInfo info = readWav(rig.file.data);
    // Only whole frames may be declared. The torn frame's bytes stay in the file but lie beyond
    // the data chunk.
    EXPECT_EQ(info.dataSize, (rig.file.data.size() - info.dataOffset) / frame * frame);
    // Measured from the end of the declared data and not from the file's length, which includes
    // the torn frame.
    EXPECT_EQ(info.riffSize, info.dataOffset + info.dataSize - 8);
    const std::vector<std::uint8_t> data = dataOf(rig.file.data);
    // Without this, an empty file would pass the comparison with the first `data.size()` bytes
    // below.
    EXPECT_GT(data.size(), 0u);
    EXPECT_TRUE(
        sameBytes(data, std::vector<std::uint8_t>(samples.wavData().begin(),
                                                  samples.wavData().begin() +
                                                      static_cast<std::ptrdiff_t>(data.size()))));
}

TEST(LpcmWav, ACancelledPassLeavesAHeaderThatMatchesTheSamples) {
    const LpcmLayout layout{16, 48000, 2};
    const LpcmSamples samples(layout, 2'000'000, 51); // 8 MB of samples
    Muxer mux(10);
    writePackets(mux, samples.packed(), {2013}, layout.fields());

    WavRig rig;
    // Set before the pass starts, so the first progress report asks for the cancel. The stream is
    // long enough for much of it to be still unread then.
    rig.face.onProgress = [&rig](std::int64_t) { rig.CancelRequested = true; };
    rig.pass(mux.bytes());
    rig.finish();
    const std::vector<std::uint8_t> data = dataOf(rig.file.data);
    const WavInfo info = readWav(rig.file.data);
    // Unlike after a failed write, nothing is torn: the data ends exactly where the file does.
    EXPECT_EQ(info.dataOffset + info.dataSize, rig.file.data.size());
    EXPECT_GT(data.size(), 0u);
    // Shows that the cancel took effect; a pass that ran to its end would satisfy the other checks
    // too.
    EXPECT_LT(data.size(), samples.wavData().size());
    EXPECT_TRUE(
        sameBytes(data, std::vector<std::uint8_t>(samples.wavData().begin(),
                                                  samples.wavData().begin() +
                                                      static_cast<std::ptrdiff_t>(data.size()))));
}

} // namespace
