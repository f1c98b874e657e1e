// The byte loop: stream and sub-stream ids, header forms, odd packets, and blocks cut anywhere.
#include "tests/engine/EngineRig.h"

#include <functional>

using namespace quorvel;
using namespace quorvel::enginetest;
using testmux::Contents;
using testmux::Muxer;
using testmux::PesOptions;
using testmux::Slot;
using testmux::SlotKind;

namespace {

std::vector<std::uint8_t> tail(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from), bytes.end()};
}

int filledEntries(const Catalogue& c) {
    int n = 0;
    for (StreamCode code : c.VideoStreams) {
        n += code != kNoStream;
    }
    for (StreamCode code : c.AudioStreams) {
        n += code != kNoStream;
    }
    for (StreamCode code : c.SubpictureStreams) {
        n += code != kNoStream;
    }
    return n;
}

std::size_t bytesWritten(const Outcome& o) {
    std::size_t n = 0;
    for (const auto& v : o.video) {
        n += v.size();
    }
    for (const auto& v : o.audio) {
        n += v.size();
    }
    for (const auto& v : o.subpicture) {
        n += v.size();
    }
    return n;
}

// One packet per row, with a PTS; the values are those of the HD DVD stream rules.
struct IdCase {
    const char* name;
    testmux::StreamRef stream;
    std::uint8_t extension; // 0xFD only
    Slot slot;
    StreamCode code;
    const char* line;
    std::size_t substreamHeader; // bytes between the PES header and the payload
    bool written;
};

void PrintTo(const IdCase& c, std::ostream* os) {
    *os << c.name;
}

const IdCase kIdCases[] = {
    {"Mpeg2Video0", {0xE0}, 0, {SlotKind::Video, 0}, 0xE0, "MPEG-2 video stream 0 found!", 0, true},
    {"Mpeg2Video1", {0xE1}, 0, {SlotKind::Video, 1}, 0xE1, "MPEG-2 video stream 1 found!", 0, true},
    {"H264Video0", {0xE2}, 0, {SlotKind::Video, 0}, 0xE2, "H.264 video stream 0 found!", 0, true},
    {"H264Video1", {0xE3}, 0, {SlotKind::Video, 1}, 0xE3, "H.264 video stream 1 found!", 0, true},
    {"Vc1Video0", {0xFD}, 0x55, {SlotKind::Video, 0}, 0x55, "VC-1 video stream 0 found!", 0, true},
    {"Vc1Video1", {0xFD}, 0x56, {SlotKind::Video, 1}, 0x56, "VC-1 video stream 1 found!", 0, true},
    {"Dd0", {0xBD, 0x80}, 0, {SlotKind::Audio, 0}, 0x80, "DD audio stream 0 found!", 4, true},
    {"Dd7", {0xBD, 0x87}, 0, {SlotKind::Audio, 7}, 0x87, "DD audio stream 7 found!", 4, true},
    {"DtsHd0",
     {0xBD, 0x88},
     0,
     {SlotKind::Audio, 0},
     0x88,
     "DTS HD audio stream 0 found!",
     4,
     true},
    {"DtsHd2",
     {0xBD, 0x8A},
     0,
     {SlotKind::Audio, 2},
     0x8A,
     "DTS HD audio stream 2 found!",
     4,
     true},
    {"DtsHd7",
     {0xBD, 0x8F},
     0,
     {SlotKind::Audio, 7},
     0x8F,
     "DTS HD audio stream 7 found!",
     4,
     true},
    {"DdPlus0", {0xBD, 0xC0}, 0, {SlotKind::Audio, 0}, 0xC0, "DD+ audio stream 0 found!", 4, true},
    {"DdPlus3", {0xBD, 0xC3}, 0, {SlotKind::Audio, 3}, 0xC3, "DD+ audio stream 3 found!", 4, true},
    {"DdPlus15",
     {0xBD, 0xCF},
     0,
     {SlotKind::Audio, 15},
     0xCF,
     "DD+ audio stream 15 found!",
     4,
     true},
    {"Lpcm0", {0xBD, 0xA0}, 0, {SlotKind::Audio, 0}, 0xA0, "LPCM audio stream 0 found!", 7, true},
    {"Lpcm1", {0xBD, 0xA1}, 0, {SlotKind::Audio, 1}, 0xA1, "LPCM audio stream 1 found!", 7, true},
    {"Lpcm7", {0xBD, 0xA7}, 0, {SlotKind::Audio, 7}, 0xA7, "LPCM audio stream 7 found!", 7, true},
    {"Mlp0", {0xBD, 0xB0}, 0, {SlotKind::Audio, 0}, 0xB0, "MLP audio stream 0 found!", 5, true},
    {"Mlp7", {0xBD, 0xB7}, 0, {SlotKind::Audio, 7}, 0xB7, "MLP audio stream 7 found!", 5, true},
    {"Subpicture0",
     {0xBD, 0x20},
     0,
     {SlotKind::Subpicture, 0},
     1,
     "Subtitle stream 0 found!",
     1,
     true},
    {"Subpicture15",
     {0xBD, 0x2F},
     0,
     {SlotKind::Subpicture, 15},
     1,
     "Subtitle stream 15 found!",
     1,
     true},
    {"Subpicture16",
     {0xBD, 0x30},
     0,
     {SlotKind::Subpicture, 16},
     1,
     "Subtitle stream 16 found!",
     1,
     false},
    {"Subpicture21",
     {0xBD, 0x35},
     0,
     {SlotKind::Subpicture, 21},
     1,
     "Subtitle stream 21 found!",
     1,
     false},
    {"Subpicture31",
     {0xBD, 0x3F},
     0,
     {SlotKind::Subpicture, 31},
     1,
     "Subtitle stream 31 found!",
     1,
     false},
};

class StreamIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(StreamIdTest, SlotCodeLineAndPayloadOffset) {
    const IdCase& c = GetParam();
    Muxer m;
    if (c.stream.streamId == 0xFD) {
        m.vc1(c.extension, 64);
    } else {
        m.pes(c.stream, 64);
    }
    // 9 header bytes and a 5-byte PTS; VC-1 adds the extension flags byte and extension 2.
    const std::size_t pesHeader = c.stream.streamId == 0xFD ? 17 : 14;
    const Outcome o = scanInBlocks(m.bytes());

    EXPECT_EQ(entryOf(o.catalogue, c.slot), c.code);
    EXPECT_EQ(filledEntries(o.catalogue), 1);
    EXPECT_EQ(o.lines, std::vector<std::string>{c.line});
    if (c.written) {
        EXPECT_TRUE(sameBytes(outputOf(o, c.slot), tail(m.bytes(), pesHeader + c.substreamHeader)));
        EXPECT_EQ(bytesWritten(o), 64u);
    } else {
        EXPECT_EQ(bytesWritten(o), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, StreamIdTest, ::testing::ValuesIn(kIdCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Every sub-stream id, after no audio and after each kind of audio id, against the muxer's
// model; a video packet after it shows that the scanner kept in step.
TEST(StreamIdSweep, EverySubstreamIdAfterEachAudioKind) {
    for (int before : {-1, 0x80, 0xA0, 0xB0}) {
        for (int id = 0; id < 256; ++id) {
            SCOPED_TRACE(::testing::Message() << "id " << id << " after " << before);
            Muxer m(static_cast<std::uint32_t>(id + 1));
            if (before >= 0) {
                m.pes({0xBD, static_cast<std::uint8_t>(before)}, 8);
            }
            m.pes({0xBD, static_cast<std::uint8_t>(id)}, 40);
            m.pes({0xE0}, 8);
            expectOutcome(scanInBlocks(m.bytes()), m.expect());
        }
    }
}

TEST(StreamIdSweep, EveryStreamIdAndVc1Extension) {
    for (int id = 0xC0; id < 256; ++id) {
        SCOPED_TRACE(::testing::Message() << "stream id " << id);
        Muxer m;
        if (id == 0xFD) {
            m.vc1(0x56, 40);
        } else {
            m.pes({static_cast<std::uint8_t>(id)}, 40);
        }
        m.pes({0xBD, 0x81}, 20);
        expectOutcome(scanInBlocks(m.bytes()), m.expect());
    }
    for (int extension = 0; extension < 256; ++extension) {
        SCOPED_TRACE(::testing::Message() << "extension " << extension);
        Muxer m;
        m.vc1(static_cast<std::uint8_t>(extension), 40, PesOptions().pstd());
        m.pes({0xBD, 0x81}, 20);
        expectOutcome(scanInBlocks(m.bytes()), m.expect());
    }
}

// The upper LPCM and MLP ids follow the audio kind seen last. The packets before the last one
// have empty payloads, so whatever is written comes from the last packet.
struct CarryCase {
    const char* name;
    std::vector<std::uint8_t> before;
    std::uint8_t id;
    int slot; // -1: passed over
    std::size_t substreamHeader;
};

void PrintTo(const CarryCase& c, std::ostream* os) {
    *os << c.name;
}

const CarryCase kCarryCases[] = {
    {"LpcmUpperId", {0xA3}, 0xAA, 10, 7},
    {"MlpUpperId", {0xB2}, 0xBB, 11, 5},
    {"LpcmUpperIdAfterDd", {0x80}, 0xAA, -1, 0},
    {"MlpUpperIdAfterDd", {0x80}, 0xBB, -1, 0},
    {"MlpUpperIdAfterLpcm", {0xA3}, 0xB9, -1, 0},
    {"LpcmUpperIdAfterMlp", {0xB3}, 0xA9, -1, 0},
    {"LpcmUpperIdBeforeAnyAudio", {}, 0xAF, -1, 0},
    {"KindKeptOverUnknownId", {0xA0, 0x10}, 0xA9, 9, 7},
    {"KindKeptOverSubpicture", {0xB0, 0x21}, 0xBF, 15, 5},
    {"KindChangedByDdPlus", {0xA0, 0xC8}, 0xA8, -1, 0},
};

class CarryOverTest : public ::testing::TestWithParam<CarryCase> {};

TEST_P(CarryOverTest, UpperIdsFollowTheLastAudioKind) {
    const CarryCase& c = GetParam();
    Muxer m;
    for (std::uint8_t id : c.before) {
        m.pes({0xBD, id}, 0);
    }
    const std::size_t start = m.bytes().size();
    m.pes({0xBD, c.id}, 48);
    const Outcome o = scanInBlocks(m.bytes());

    expectOutcome(o, m.expect());
    if (c.slot >= 0) {
        EXPECT_TRUE(sameBytes(o.audio.at(static_cast<std::size_t>(c.slot)),
                              tail(m.bytes(), start + 14 + c.substreamHeader)));
        EXPECT_EQ(o.catalogue.AudioStreams.at(static_cast<std::size_t>(c.slot)), kNoStream);
    }
    EXPECT_EQ(bytesWritten(o), c.slot >= 0 ? 48u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Ids, CarryOverTest, ::testing::ValuesIn(kCarryCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The same payload behind every header form: the payload written is the packet's last bytes.
struct FormCase {
    const char* name;
    PesOptions options;
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

const FormCase kForms[] = {
    {"NoHeaderData", PesOptions().noTimestamps()},
    {"Pts", PesOptions()},
    {"PtsDts", PesOptions().ptsDts()},
    {"PtsPstd", PesOptions().pstd()},
    {"PtsDtsPstdStuffing", PesOptions().ptsDts().pstd().stuffing(4)},
    {"PstdThenStuffing", PesOptions().noTimestamps().pstd().stuffing(1)},
    {"PstdEndsTheHeader", PesOptions().noTimestamps().pstd()},
    {"EndsAfterExtensionFlags", PesOptions().extensionFlags()},
    {"NoTimestampsEndsAfterExtensionFlags", PesOptions().noTimestamps().extensionFlags()},
    {"LongStuffing", PesOptions().stuffing(200)},
    {"FakeStartCodesInPayload", PesOptions().ptsDts().fakeStartCodes()},
};

struct FormStream {
    testmux::StreamRef stream;
    Slot slot;
};

const FormStream kFormStreams[] = {
    {{0xE0}, {SlotKind::Video, 0}},
    {{0xE3}, {SlotKind::Video, 1}},
    {{0xFD}, {SlotKind::Video, 1}},
    {{0xBD, 0x81}, {SlotKind::Audio, 1}},
    {{0xBD, 0x8E}, {SlotKind::Audio, 6}},
    {{0xBD, 0xCB}, {SlotKind::Audio, 11}},
    {{0xBD, 0xA4}, {SlotKind::Audio, 4}},
    {{0xBD, 0xB6}, {SlotKind::Audio, 6}},
    {{0xBD, 0x2C}, {SlotKind::Subpicture, 12}},
};

class HeaderFormTest : public ::testing::TestWithParam<FormCase> {};

TEST_P(HeaderFormTest, PayloadIsThePacketsLastBytes) {
    for (const FormStream& s : kFormStreams) {
        SCOPED_TRACE(::testing::Message()
                     << "stream " << int{s.stream.streamId} << "/" << int{s.stream.substreamId});
        Muxer m;
        PesOptions options = GetParam().options;
        if (s.stream.streamId == 0xFD) {
            options.extension2(0x56);
        }
        m.pes(s.stream, 300, options);
        const Outcome o = scanInBlocks(m.bytes());
        EXPECT_TRUE(sameBytes(outputOf(o, s.slot), tail(m.bytes(), m.bytes().size() - 300)));
        EXPECT_EQ(bytesWritten(o), 300u);
        EXPECT_EQ(filledEntries(o.catalogue), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, HeaderFormTest, ::testing::ValuesIn(kForms),
                         [](const auto& p) { return std::string(p.param.name); });

// Packets with nothing or too little behind their length field, and packets passed over
// whole: none of them may cost the packet that follows. The last packet is DD 0x85.
struct OddCase {
    const char* name;
    std::function<void(Muxer&)> write;
};

void PrintTo(const OddCase& c, std::ostream* os) {
    *os << c.name;
}

const OddCase kOddCases[] = {
    {"ZeroLengthVideo", [](Muxer& m) { m.zeroLengthPacket(0xE0); }},
    {"ZeroLengthPrivateStream1", [](Muxer& m) { m.zeroLengthPacket(0xBD); }},
    {"ZeroLengthMpegAudio", [](Muxer& m) { m.zeroLengthPacket(0xC0); }},
    {"ZeroLengthVc1", [](Muxer& m) { m.zeroLengthPacket(0xFD); }},
    {"ZeroLengthPadding", [](Muxer& m) { m.zeroLengthPacket(0xBE); }},
    {"ZeroLengthVideoThenPackHeader",
     [](Muxer& m) {
         m.zeroLengthPacket(0xE0);
         m.packHeader();
     }},
    {"ZeroLengthPrivateStream1ThenPackHeader",
     [](Muxer& m) {
         m.zeroLengthPacket(0xBD);
         m.packHeader();
     }},
    {"TooShortDdLengthZero",
     [](Muxer& m) {
         m.pes({0xBD, 0x82}, 0, PesOptions().tooShort(0));
     }},
    {"TooShortDdInsideSubstreamHeader",
     [](Muxer& m) {
         m.pes({0xBD, 0x82}, 0, PesOptions().tooShort(10));
     }},
    {"TooShortLpcm",
     [](Muxer& m) {
         m.pes({0xBD, 0xA2}, 0, PesOptions().tooShort(3));
     }},
    {"TooShortVideo", [](Muxer& m) { m.pes({0xE0}, 0, PesOptions().ptsDts().tooShort(2)); }},
    {"TooShortVc1", [](Muxer& m) { m.vc1(0x55, 0, PesOptions().pstd().tooShort(6)); }},
    {"EmptyPayload",
     [](Muxer& m) {
         m.pes({0xBD, 0x82}, 0);
     }},
    {"PaddingWithFakeStartCodes",
     [](Muxer& m) { m.skipPacket(0xBE, 300, Contents::FakeStartCodes); }},
    {"StreamMapWithFakeStartCodes",
     [](Muxer& m) { m.skipPacket(0xBC, 120, Contents::FakeStartCodes); }},
    {"PrivateStream2WithFakeStartCodes",
     [](Muxer& m) { m.skipPacket(0xBF, 1000, Contents::FakeStartCodes); }},
    {"ShortPassedOverPacket", [](Muxer& m) { m.skipPacket(0xBF, 3, Contents::FakeStartCodes); }},
    {"UnknownStreamId", [](Muxer& m) { m.pes({0xE7}, 100); }},
};

class OddPacketTest : public ::testing::TestWithParam<OddCase> {};

TEST_P(OddPacketTest, NextPacketIsNotLost) {
    Muxer m;
    m.pes({0xBD, 0x84}, 30);
    GetParam().write(m);
    m.pes({0xBD, 0x85}, 40);
    const Outcome o = scanInBlocks(m.bytes());

    expectOutcome(o, m.expect());
    EXPECT_TRUE(sameBytes(o.audio[5], tail(m.bytes(), m.bytes().size() - 40)));
    // The fake packets inside passed-over packets name streams of their own; none is found.
    EXPECT_EQ(o.catalogue.SubpictureStreams[30], kNoStream);
    EXPECT_EQ(o.catalogue.VideoStreams[1], kNoStream);
    EXPECT_EQ(o.catalogue.AudioStreams[7], kNoStream);
}

INSTANTIATE_TEST_SUITE_P(Packets, OddPacketTest, ::testing::ValuesIn(kOddCases),
                         [](const auto& p) { return std::string(p.param.name); });

// Two rules that only show in streams no muxer writes, given here byte by byte.
TEST(ShiftRegister, PassedOverBytesStillPassThroughIt) {
    // A padding packet whose last three bytes are a start-code prefix: the packet after it
    // brings only its stream id.
    const std::vector<std::uint8_t> bytes = {
        0x00, 0x00, 0x01, 0xBE, 0x00, 0x03, 0x00, 0x00, 0x01,       // padding
        0xBD, 0x00, 0x0A, 0x81, 0x00, 0x00, 0x85, 0x01, 0x00, 0x05, // DD 0x85
        0xAA, 0xBB, 0xCC};
    const Outcome o = scanInBlocks(bytes);
    EXPECT_EQ(o.catalogue.AudioStreams[5], 0x85);
    EXPECT_EQ(o.audio[5], (std::vector<std::uint8_t>{0xAA, 0xBB, 0xCC}));
}

// A payload step that hands over nothing (a packet whose header used up its length, or more):
// the byte after it enters the register once, like every other byte, wherever the blocks end.
struct EmptyStepCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::array<StreamCode, 2> video; // VideoStreams[0], [1]
    std::array<StreamCode, 2> audio; // AudioStreams[2], [3]
    std::vector<std::uint8_t> video1;
};

void PrintTo(const EmptyStepCase& c, std::ostream* os) {
    *os << c.name;
}

const EmptyStepCase kEmptySteps[] = {
    // Video 0xE0 of length 3 with two bytes of header data, 00 00: they and the 01 after
    // them are the start code of video 0xE1.
    {"HeaderZerosStartTheNextPacket",
     {0x00, 0x00, 0x01, 0xE0, 0x00, 0x03, 0x81, 0x00, 0x02, 0x00, 0x00, // video 0xE0
      0x01, 0xE1, 0x00, 0x08, 0x81, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55},
     {0xE0, 0xE1},
     {kNoStream, kNoStream},
     {0x55, 0x55, 0x55, 0x55, 0x55}},
    {"WholeStartCodeAfterTheHeader",
     {0x00, 0x00, 0x01, 0xE0, 0x00, 0x03, 0x81, 0x00, 0x02, 0x00, 0x00, // video 0xE0
      0x00, 0x00, 0x01, 0xE1, 0x00, 0x08, 0x81, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55},
     {0xE0, 0xE1},
     {kNoStream, kNoStream},
     {0x55, 0x55, 0x55, 0x55, 0x55}},
    // DD 0x82 whose payload is empty, then 00 01 BD: one zero is no start-code prefix.
    {"OneZeroIsNoPrefix",
     {0x00, 0x00, 0x01, 0xBD, 0x00, 0x07, 0x81, 0x00, 0x00, 0x82, 0x01, 0x00, 0x05, // DD 0x82
      0x00, 0x01, 0xBD, 0x00, 0x08, 0x81, 0x00, 0x00, 0x83, 0x01, 0x00, 0x05, 0xEE},
     {kNoStream, kNoStream},
     {0x82, kNoStream},
     {}},
};

class EmptyPayloadStepTest : public ::testing::TestWithParam<EmptyStepCase> {};

TEST_P(EmptyPayloadStepTest, TheNextByteEntersTheRegisterOnce) {
    const EmptyStepCase& c = GetParam();
    const Outcome whole = scanInBlocks(c.bytes);
    EXPECT_EQ(whole.catalogue.VideoStreams[0], c.video[0]);
    EXPECT_EQ(whole.catalogue.VideoStreams[1], c.video[1]);
    EXPECT_EQ(whole.catalogue.AudioStreams[2], c.audio[0]);
    EXPECT_EQ(whole.catalogue.AudioStreams[3], c.audio[1]);
    EXPECT_EQ(whole.video[1], c.video1);
    EXPECT_EQ(bytesWritten(whole), c.video1.size());
    for (std::size_t p = 1; p < c.bytes.size(); ++p) {
        ASSERT_EQ(scanInBlocks(c.bytes, {p}), whole) << "split at " << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Packets, EmptyPayloadStepTest, ::testing::ValuesIn(kEmptySteps),
                         [](const auto& p) { return std::string(p.param.name); });

// Damaged streams whose bytes after a payload complete a start code only with what
// ShiftRegister held before the payload (a packet that lost its 00 00 prefix). Only the
// stretch's own first byte enters the register, so wherever a block opens inside the
// payload, the bytes after it spell the same. Hand-made: no muxer writes such damage.
struct RegisterCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> audio0; // DD slot 0
    std::vector<std::uint8_t> video0; // MPEG-2 slot 0; empty: not found
};

void PrintTo(const RegisterCase& c, std::ostream* os) {
    *os << c.name;
}

const RegisterCase kRegisterCases[] = {
    // The register ends the payload holding 01 00 01 00: the 01 E0 after it spells nothing,
    // whereas the payload's last 00 taken in would make 00 00 01 E0.
    {"NoStreamInvented",
     {0x00, 0x00, 0x01, 0xBD, 0x00, 0x0D, 0x81, 0x00, 0x00, 0x80, 0x01, 0x00, 0x01, // DD 0x80
      0x00, 0xAA, 0xAA, 0xAA, 0xAA, 0x00,                                           // payload
      0x01, 0xE0, 0x00, 0x08, 0x81, 0x00, 0x00, 0x55, 0x55, 0x55, 0x55, 0x55},
     {0x00, 0xAA, 0xAA, 0xAA, 0xAA, 0x00},
     {}},
    // The sub-stream header ends in 00 00 and the payload opens with 01: the E0 right after
    // the payload completes 00 00 01 E0, however the payload was cut.
    {"NoStreamLost",
     {0x00, 0x00, 0x01, 0xBD, 0x00, 0x0D, 0x81, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, // DD 0x80
      0x01, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE,                                           // payload
      0xE0, 0x00, 0x08, 0x81, 0x00, 0x00, 0x51, 0x52, 0x53, 0x54, 0x55},
     {0x01, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE},
     {0x51, 0x52, 0x53, 0x54, 0x55}},
};

class BlockStartInPayloadTest : public ::testing::TestWithParam<RegisterCase> {};

TEST_P(BlockStartInPayloadTest, EverySplitGivesTheWholeResult) {
    const RegisterCase& c = GetParam();
    const Outcome whole = scanInBlocks(c.bytes);
    std::vector<std::string> lines{"DD audio stream 0 found!"};
    if (!c.video0.empty()) {
        lines.push_back("MPEG-2 video stream 0 found!");
    }
    EXPECT_EQ(whole.lines, lines);
    EXPECT_EQ(whole.audio[0], c.audio0);
    EXPECT_EQ(whole.video[0], c.video0);
    EXPECT_EQ(bytesWritten(whole), c.audio0.size() + c.video0.size());

    const std::size_t n = c.bytes.size();
    for (std::size_t p = 1; p < n; ++p) {
        ASSERT_EQ(scanInBlocks(c.bytes, {p}), whole) << "split at " << p;
        for (std::size_t q = p + 1; q < n; ++q) {
            ASSERT_EQ(scanInBlocks(c.bytes, {p, q}), whole) << "split at " << p << ", " << q;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Damaged, BlockStartInPayloadTest, ::testing::ValuesIn(kRegisterCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The strongest test of a block-wise parser: wherever the blocks end, the result is the same.
class BlockSplitTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeEveryForm(mux_);
        whole_ = scanInBlocks(mux_.bytes());
    }
    Muxer mux_;
    Outcome whole_;
};

TEST_F(BlockSplitTest, WholeStreamMatchesTheMuxer) {
    expectOutcome(whole_, mux_.expect());
}

TEST_F(BlockSplitTest, EverySplitPositionGivesTheSameResult) {
    for (std::size_t p = 1; p < mux_.bytes().size(); ++p) {
        ASSERT_EQ(scanInBlocks(mux_.bytes(), {p}), whole_) << "split at " << p;
    }
}

TEST_F(BlockSplitTest, OneBytePerBlock) {
    std::vector<std::size_t> cuts(mux_.bytes().size());
    for (std::size_t p = 0; p < cuts.size(); ++p) {
        cuts[p] = p + 1;
    }
    EXPECT_EQ(scanInBlocks(mux_.bytes(), cuts), whole_);
}

TEST(BlockPairSplitTest, EveryPairOfSplitPositionsInHeaders) {
    Muxer m;
    m.packHeader();
    m.vc1(0x55, 3, PesOptions().ptsDts().pstd().stuffing(2));
    m.pes({0xBD, 0xA2}, 3, PesOptions().noTimestamps().extensionFlags());
    m.pes({0xBD, 0xB5}, 2, PesOptions().pstd());
    m.pes({0xBD, 0x21}, 2);
    m.skipPacket(0xBE, 12, Contents::FakeStartCodes);
    m.zeroLengthPacket(0xE0);
    m.packHeader(1);
    m.pes({0xBD, 0x82}, 0, PesOptions().tooShort(0));
    m.pes({0xBD, 0xC3}, 2, PesOptions().ptsDts().stuffing(1));
    m.pes({0xBD, 0xAB}, 2);
    m.skipPacket(0xBC, 5, Contents::FakeStartCodes);
    m.pes({0xE2}, 2, PesOptions().noTimestamps().pstd());
    m.pes({0xBD, 0x8D}, 0);
    m.pes({0xC3}, 2);
    m.pes({0xE1}, 0, PesOptions().tooShort(1));
    const Outcome whole = scanInBlocks(m.bytes());
    expectOutcome(whole, m.expect());
    const std::size_t n = m.bytes().size();
    for (std::size_t p = 1; p < n; ++p) {
        for (std::size_t q = p + 1; q < n; ++q) {
            ASSERT_EQ(scanInBlocks(m.bytes(), {p, q}), whole) << "split at " << p << ", " << q;
        }
    }
}

} // namespace
