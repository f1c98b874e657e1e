// The stream parsers over headers laid out field by field from the standards' tables: every
// AC-3 frame size code, E-AC-3 with one and with two substreams, every MPEG-2 frame rate code,
// H.264 with cropping and VUI, VC-1 interlaced and progressive, DTS with and without an
// extension substream, MLP and TrueHD, LPCM, subpicture units; cut and damaged headers.
#include "engine/StreamDetails.h"
#include "tests/support/StreamHeaders.h"
#include "tests/support/SubpictureUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// The cases name only the fields that differ from a header's usual values.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace quorvel {
namespace {

using testmux::BitWriter;
using testmux::eac3Frame;
using testmux::Eac3Header;
using testmux::Vc1Fields;
using testmux::vc1Headers;

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// ---- AC-3 ----

// ATSC A/52 table 5.18: kb/s, and words per frame at 48, 44.1 and 32 kHz, for each
// frmsizecod (two codes a rate; at 44.1 kHz the odd one a word longer).
struct Ac3Size {
    int kbps;
    int words48;
    int words44;
    int words32;
};
const std::vector<Ac3Size> kAc3Sizes{
    {32, 64, 69, 96},        {32, 64, 70, 96},        {40, 80, 87, 120},
    {40, 80, 88, 120},       {48, 96, 104, 144},      {48, 96, 105, 144},
    {56, 112, 121, 168},     {56, 112, 122, 168},     {64, 128, 139, 192},
    {64, 128, 140, 192},     {80, 160, 174, 240},     {80, 160, 175, 240},
    {96, 192, 208, 288},     {96, 192, 209, 288},     {112, 224, 243, 336},
    {112, 224, 244, 336},    {128, 256, 278, 384},    {128, 256, 279, 384},
    {160, 320, 348, 480},    {160, 320, 349, 480},    {192, 384, 417, 576},
    {192, 384, 418, 576},    {224, 448, 487, 672},    {224, 448, 488, 672},
    {256, 512, 557, 768},    {256, 512, 558, 768},    {320, 640, 696, 960},
    {320, 640, 697, 960},    {384, 768, 835, 1152},   {384, 768, 836, 1152},
    {448, 896, 975, 1344},   {448, 896, 976, 1344},   {512, 1024, 1114, 1536},
    {512, 1024, 1115, 1536}, {576, 1152, 1253, 1728}, {576, 1152, 1254, 1728},
    {640, 1280, 1393, 1920}, {640, 1280, 1394, 1920}};

std::vector<std::uint8_t> ac3Frame(int fscod, int frmsizecod, int acmod, bool lfe,
                                   std::size_t bytes) {
    BitWriter w;
    w.put(0x0B77, 16).put(0, 16).put(static_cast<unsigned>(fscod), 2);
    w.put(static_cast<unsigned>(frmsizecod), 6)
        .put(8, 5)
        .put(0, 3)
        .put(static_cast<unsigned>(acmod), 3);
    if ((acmod & 1) != 0 && acmod != 1) {
        w.put(0, 2);
    }
    if ((acmod & 4) != 0) {
        w.put(0, 2);
    }
    if (acmod == 2) {
        w.put(0, 2);
    }
    w.put(lfe ? 1 : 0, 1).align();
    w.bytes.resize(bytes, 0);
    return w.bytes;
}

TEST(StreamDetails, EveryAc3FrameSizeCodeAtEveryRateIsFollowedToTheNextFrame) {
    const int rates[] = {48000, 44100, 32000};
    for (int fscod = 0; fscod < 3; ++fscod) {
        for (std::size_t code = 0; code < kAc3Sizes.size(); ++code) {
            SCOPED_TRACE("fscod " + std::to_string(fscod) + " frmsizecod " + std::to_string(code));
            const Ac3Size& size = kAc3Sizes[code];
            const int words = fscod == 0 ? size.words48 : fscod == 1 ? size.words44 : size.words32;
            const auto frameBytes = static_cast<std::size_t>(words) * 2;
            const int c = static_cast<int>(code);
            // The second frame is stereo: found only where the first frame's size points.
            const auto stream = joined(
                {ac3Frame(fscod, c, 7, true, frameBytes), ac3Frame(fscod, c, 2, false, frameBytes),
                 ac3Frame(fscod, c, 7, true, frameBytes), ac3Frame(fscod, c, 7, true, frameBytes),
                 ac3Frame(fscod, c, 7, true, frameBytes)});
            const ParsedDetails parsed = readAudioDetails(StreamType::DD, stream);
            EXPECT_TRUE(parsed.complete);
            EXPECT_EQ(parsed.details.codec, "AC-3");
            EXPECT_EQ(parsed.details.sampleRate, rates[fscod]);
            EXPECT_EQ(parsed.details.bitRate, size.kbps * 1000);
            EXPECT_EQ(parsed.details.channels, 6);
            EXPECT_EQ(parsed.details.channelLayout, "5.1");
            ASSERT_TRUE(parsed.changed);
            EXPECT_EQ(parsed.changed->channelLayout, "2.0");
        }
    }
}

TEST(StreamDetails, Ac3ChannelModes) {
    const struct {
        int acmod;
        bool lfe;
        int channels;
        const char* layout;
    } cases[] = {{0, false, 2, "1+1"}, {1, false, 1, "1.0"}, {2, false, 2, "2.0"},
                 {3, true, 4, "3.1"},  {4, false, 3, "3.0"}, {5, false, 4, "4.0"},
                 {6, true, 5, "4.1"},  {7, false, 5, "5.0"}, {7, true, 6, "5.1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.layout);
        const auto frame = ac3Frame(0, 36, c.acmod, c.lfe, 2560);
        const StreamDetails d = readAudioDetails(StreamType::DD, frame).details;
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.channelLayout, c.layout);
    }
}

// ---- E-AC-3 ----

TEST(StreamDetails, Eac3WithOneAndWithTwoSubstreams) {
    // chanmap bits from the most significant: L C R Ls Rs Lc/Rc Lrs/Rrs ...: Ls Rs Lrs Rrs.
    const std::uint16_t surroundAndBack = 0b0001'1010'0000'0000;
    Eac3Header dependent{
        .streamType = 1, .bytes = 1024, .acmod = 6, .lfe = false, .chanmap = surroundAndBack};
    const struct {
        const char* name;
        std::vector<Eac3Header> unit;
        int channels;
        const char* layout;
        std::int64_t bitRate;
        int sampleRate;
    } cases[] = {
        {"5.1 at 640 kb/s", {Eac3Header{}}, 6, "5.1", 640000, 48000},
        {"stereo, two blocks a frame",
         {Eac3Header{.bytes = 384, .blocksCode = 1, .acmod = 2, .lfe = false}},
         2,
         "2.0",
         384 * 8 * 48000 / 512,
         48000},
        {"half rate",
         {Eac3Header{.bytes = 768, .fscod = 3, .blocksCode = 1, .acmod = 2, .lfe = false}},
         2,
         "2.0",
         768 * 8 * 24000 / 1536,
         24000},
        {"7.1: a dependent substream adds the back pair",
         {Eac3Header{}, dependent},
         8,
         "7.1",
         640000 + 1024 * 8 * 48000 / 1536,
         48000},
        {"a dependent substream without a map adds no place",
         {Eac3Header{}, Eac3Header{.streamType = 1, .bytes = 1024, .acmod = 2, .lfe = false}},
         6,
         "5.1",
         640000 + 1024 * 8 * 48000 / 1536,
         48000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> stream;
        for (int unit = 0; unit < kDetailsUnits + 1; ++unit) {
            for (Eac3Header h : c.unit) {
                if (c.unit.size() == 1 && h.fscod == 3) {
                    h.blocksCode = 0; // no numblkscod at half rate: the fscod2 field stands there
                }
                const auto frame = eac3Frame(h);
                stream.insert(stream.end(), frame.begin(), frame.end());
            }
        }
        const ParsedDetails parsed = readAudioDetails(StreamType::DDPlus, stream);
        EXPECT_TRUE(parsed.complete);
        EXPECT_FALSE(parsed.changed);
        EXPECT_EQ(parsed.details.codec, "E-AC-3");
        EXPECT_EQ(parsed.details.channels, c.channels);
        EXPECT_EQ(parsed.details.channelLayout, c.layout);
        EXPECT_EQ(parsed.details.bitRate, c.bitRate);
        EXPECT_EQ(parsed.details.sampleRate, c.sampleRate);
        // Until the next unit opens, a unit may still gain dependent frames: not complete.
        const std::size_t unitBytes = stream.size() / (kDetailsUnits + 1);
        EXPECT_FALSE(
            readAudioDetails(StreamType::DDPlus, std::span(stream).first(unitBytes * kDetailsUnits))
                .complete);
    }
}

TEST(StreamDetails, CutAndDamagedAudioHeadersLeaveFieldsOutAndNeverGuess) {
    const auto frame = ac3Frame(0, 36, 7, true, 2560);
    // Cut inside the header: nothing read, and more is awaited.
    const ParsedDetails cut = readAudioDetails(StreamType::DD, std::span(frame).first(4));
    EXPECT_FALSE(cut.complete);
    EXPECT_FALSE(cut.details.channels);
    // A frame size code past the table: rate and channels stand, no bit rate, and the stream
    // cannot be followed, so the first frame's details are all there is.
    const auto odd = ac3Frame(0, 40, 2, false, 2560);
    const ParsedDetails damaged = readAudioDetails(StreamType::DD, odd);
    EXPECT_TRUE(damaged.complete);
    EXPECT_EQ(damaged.details.sampleRate, 48000);
    EXPECT_EQ(damaged.details.channelLayout, "2.0");
    EXPECT_FALSE(damaged.details.bitRate);
    // The reserved sample rate code: no rate, no size, no bit rate.
    const auto reserved = ac3Frame(3, 36, 2, false, 2560);
    const StreamDetails r = readAudioDetails(StreamType::DD, reserved).details;
    EXPECT_FALSE(r.sampleRate);
    EXPECT_FALSE(r.bitRate);
    EXPECT_EQ(r.channels, 2);
    // Bytes of no frame at all.
    const std::vector<std::uint8_t> noise(5000, 0x55);
    EXPECT_FALSE(readAudioDetails(StreamType::DD, noise).details.channels);
}

// ---- DTS ----

std::vector<std::uint8_t> dtsCore(std::size_t bytes, int amode, int sfreq, int rate, int lff) {
    BitWriter w;
    w.put(0x7FFE8001, 32).put(1, 1).put(31, 5).put(0, 1).put(15, 7).put(bytes - 1, 14);
    w.put(static_cast<unsigned>(amode), 6).put(static_cast<unsigned>(sfreq), 4);
    w.put(static_cast<unsigned>(rate), 5).put(0, 5).put(0, 3).put(0, 1).put(0, 1);
    w.put(static_cast<unsigned>(lff), 2).align();
    w.bytes.resize(bytes, 0);
    return w.bytes;
}

std::vector<std::uint8_t> dtsSubstream(std::size_t bytes, std::uint32_t component) {
    BitWriter w;
    w.put(0x64582025, 32).put(0, 8).put(0, 2).put(0, 1).put(16 - 1, 8).put(bytes - 1, 16).align();
    w.bytes.resize(16, 0);
    w.put(component, 32);
    w.bytes.resize(bytes, 0);
    return w.bytes;
}

TEST(StreamDetails, DtsCoreAndTheExtensionSubstreamBehindIt) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> unit;
        int channels;
        const char* layout;
        int sampleRate;
        std::int64_t bitRate;
        const char* profile;
    } cases[] = {
        {"core 5.1", dtsCore(2012, 9, 13, 24, 2), 6, "5.1", 48000, 1536000, "DTS"},
        {"core stereo at 44.1 kHz", dtsCore(1024, 2, 8, 22, 0), 2, "2.0", 44100, 1411200, "DTS"},
        {"lossless", joined({dtsCore(2012, 9, 13, 24, 1), dtsSubstream(400, 0x41A29547)}), 6, "5.1",
         48000, 1536000, "DTS-HD MA"},
        {"high resolution", joined({dtsCore(2012, 9, 13, 24, 1), dtsSubstream(400, 0x655E315E)}), 6,
         "5.1", 48000, 1536000, "DTS-HD HRA"},
        {"an extension whose kind is not told",
         joined({dtsCore(2012, 9, 13, 24, 1), dtsSubstream(400, 0)}), 6, "5.1", 48000, 1536000,
         "DTS-HD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A unit counts once the bytes after it are at hand: one more follows.
        std::vector<std::uint8_t> stream;
        for (int unit = 0; unit < kDetailsUnits + 1; ++unit) {
            stream.insert(stream.end(), c.unit.begin(), c.unit.end());
        }
        const ParsedDetails parsed = readAudioDetails(StreamType::DtsHd, stream);
        EXPECT_TRUE(parsed.complete);
        EXPECT_FALSE(parsed.changed);
        EXPECT_EQ(parsed.details.channels, c.channels);
        EXPECT_EQ(parsed.details.channelLayout, c.layout);
        EXPECT_EQ(parsed.details.sampleRate, c.sampleRate);
        EXPECT_EQ(parsed.details.bitRate, c.bitRate);
        EXPECT_EQ(parsed.details.profile, c.profile);
    }
    // Cut between the core and what follows it: the kind is not known yet.
    const auto unit = joined({dtsCore(2012, 9, 13, 24, 1), dtsSubstream(400, 0x41A29547)});
    const ParsedDetails cut = readAudioDetails(StreamType::DtsHd, std::span(unit).first(2013));
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.details.channels, 6);
}

// ---- MLP and TrueHD ----

std::vector<std::uint8_t> majorSyncUnit(std::size_t bytes, bool trueHd, std::uint32_t rateCode,
                                        std::uint32_t assignment, std::uint32_t quant = 0) {
    BitWriter w;
    w.put(0, 4).put(bytes / 2, 12).put(0, 16).put(trueHd ? 0xF8726FBA : 0xF8726FBB, 32);
    if (trueHd) {
        w.put(rateCode, 4).put(0, 8).put(0, 5).put(0, 2).put(assignment, 13);
    } else {
        w.put(quant, 4).put(quant, 4).put(rateCode, 4).put(0xF, 4).put(0, 11).put(assignment, 5);
    }
    w.align();
    w.bytes.resize(bytes, 0);
    return w.bytes;
}

std::vector<std::uint8_t> plainUnit(std::size_t bytes) {
    BitWriter w;
    w.put(0, 4).put(bytes / 2, 12).align();
    w.bytes.resize(bytes, 0);
    return w.bytes;
}

TEST(StreamDetails, MlpAndTrueHdMajorSync) {
    const struct {
        const char* name;
        bool trueHd;
        std::uint32_t rateCode;
        std::uint32_t assignment;
        std::uint32_t quant;
        const char* codec;
        int channels;
        const char* layout;
        int sampleRate;
        std::optional<int> bits;
    } cases[] = {
        // L/R, C, LFE, Ls/Rs, Lrs/Rrs
        {"TrueHD 7.1", true, 0, 0b0000'0100'1111, 0, "TrueHD", 8, "7.1", 48000, std::nullopt},
        {"TrueHD 5.1 at 96 kHz", true, 1, 0b0000'0000'1111, 0, "TrueHD", 6, "5.1", 96000,
         std::nullopt},
        {"MLP stereo, 24 bits, 44.1 kHz", false, 8, 1, 2, "MLP", 2, "2.0", 44100, 24},
        {"MLP 5.1, 16 bits, 192 kHz", false, 2, 12, 0, "MLP", 6, "5.1", 192000, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> stream;
        for (int sync = 0; sync < kDetailsUnits; ++sync) {
            const auto head = majorSyncUnit(40, c.trueHd, c.rateCode, c.assignment, c.quant);
            stream.insert(stream.end(), head.begin(), head.end());
            for (int unit = 0; unit < 7; ++unit) {
                const auto rest = plainUnit(36);
                stream.insert(stream.end(), rest.begin(), rest.end());
            }
        }
        const ParsedDetails parsed = readAudioDetails(StreamType::Mlp, stream);
        EXPECT_TRUE(parsed.complete);
        EXPECT_EQ(parsed.details.codec, c.codec);
        EXPECT_EQ(parsed.details.channels, c.channels);
        EXPECT_EQ(parsed.details.channelLayout, c.layout);
        EXPECT_EQ(parsed.details.sampleRate, c.sampleRate);
        EXPECT_EQ(parsed.details.bitsPerSample, c.bits);
        EXPECT_FALSE(parsed.details.bitRate); // variable: the stream states none
    }
}

// ---- LPCM ----

TEST(StreamDetails, LpcmFormatByte) {
    const struct {
        std::uint8_t byte;
        std::optional<int> bits;
        int rate;
        int channels;
        std::optional<std::string> layout;
    } cases[] = {{0x01, 16, 48000, 2, "2.0"}, {0x41, 20, 48000, 2, "2.0"},
                 {0x91, 24, 96000, 2, "2.0"}, {0x25, 16, 44100, 6, std::nullopt},
                 {0xB0, 24, 32000, 1, "1.0"}, {0xC7, std::nullopt, 48000, 8, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        const StreamDetails d = lpcmDetails(c.byte);
        EXPECT_EQ(d.bitsPerSample, c.bits);
        EXPECT_EQ(d.sampleRate, c.rate);
        EXPECT_EQ(d.channels, c.channels);
        EXPECT_EQ(d.channelLayout, c.layout);
        // The reserved quantization states no depth, so no rate of bits either.
        EXPECT_EQ(d.bitRate.has_value(), c.bits.has_value());
    }
}

// ---- MPEG-2 ----

std::vector<std::uint8_t> mpeg2Sequence(int width, int height, int aspect, int rateCode,
                                        std::optional<int> progressive, int rateN = 0,
                                        int rateD = 0, bool intraMatrix = false) {
    BitWriter w;
    w.bytesOf({0, 0, 1, 0xB3}).put(static_cast<unsigned>(width & 0xFFF), 12);
    w.put(static_cast<unsigned>(height & 0xFFF), 12).put(static_cast<unsigned>(aspect), 4);
    w.put(static_cast<unsigned>(rateCode), 4).put(0x3FFFF, 18).put(1, 1).put(112, 10).put(0, 1);
    w.put(intraMatrix ? 1 : 0, 1);
    for (int i = 0; intraMatrix && i < 64; ++i) {
        w.put(16, 8);
    }
    w.put(0, 1).align();
    if (progressive) {
        // Main profile at high level, 4:2:0
        w.bytesOf({0, 0, 1, 0xB5})
            .put(1, 4)
            .put(0x44, 8)
            .put(static_cast<unsigned>(*progressive), 1);
        w.put(1, 2)
            .put(static_cast<unsigned>(width >> 12), 2)
            .put(static_cast<unsigned>(height >> 12), 2);
        w.put(0, 12).put(1, 1).put(0, 8).put(0, 1).put(static_cast<unsigned>(rateN), 2);
        w.put(static_cast<unsigned>(rateD), 5).align();
    }
    w.bytesOf({0, 0, 1, 0xB8, 0, 0, 0, 0}); // a group of pictures follows
    return w.bytes;
}

TEST(StreamDetails, EveryMpeg2FrameRateCode) {
    const struct {
        int code;
        std::optional<Ratio> rate;
    } cases[] = {{0, std::nullopt}, {1, Ratio{24000, 1001}}, {2, Ratio{24, 1}},
                 {3, Ratio{25, 1}}, {4, Ratio{30000, 1001}}, {5, Ratio{30, 1}},
                 {6, Ratio{50, 1}}, {7, Ratio{60000, 1001}}, {8, Ratio{60, 1}},
                 {9, std::nullopt}, {15, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const auto bytes = mpeg2Sequence(1920, 1080, 3, c.code, 0);
        const ParsedDetails parsed = readVideoDetails(StreamType::Mpeg2Video, bytes);
        EXPECT_TRUE(parsed.complete);
        EXPECT_EQ(parsed.details.frameRate, c.rate);
    }
    // The extension's n and d scale the rate: 30 x 2 / 1.
    const auto doubled = mpeg2Sequence(1280, 720, 3, 5, 1, 1, 0);
    EXPECT_EQ(readVideoDetails(StreamType::Mpeg2Video, doubled).details.frameRate, (Ratio{60, 1}));
}

TEST(StreamDetails, Mpeg2SequenceHeaderAndExtension) {
    const auto interlaced = mpeg2Sequence(1920, 1080, 3, 4, 0, 0, 0, true);
    const ParsedDetails parsed = readVideoDetails(StreamType::Mpeg2Video, interlaced);
    ASSERT_TRUE(parsed.complete);
    const StreamDetails& d = parsed.details;
    EXPECT_EQ(d.codec, "MPEG-2");
    EXPECT_EQ(d.width, 1920);
    EXPECT_EQ(d.height, 1080);
    EXPECT_EQ(d.scan, ScanType::Interlaced);
    EXPECT_EQ(d.displayAspect, (Ratio{16, 9}));
    EXPECT_EQ(d.profile, "Main");
    EXPECT_EQ(d.level, "High");
    EXPECT_EQ(detailsLine(d), "MPEG-2 1920x1080 29.97 fps interlaced 16:9 Main@High");
    EXPECT_EQ(trackNameFromDetails(d), "MPEG-2 1080i");

    // Square samples: the aspect is the picture's own; 4:3 and 2.21:1 as coded.
    EXPECT_EQ(readVideoDetails(StreamType::Mpeg2Video, mpeg2Sequence(720, 480, 1, 4, 1))
                  .details.displayAspect,
              (Ratio{3, 2}));
    EXPECT_EQ(readVideoDetails(StreamType::Mpeg2Video, mpeg2Sequence(720, 480, 2, 4, 1))
                  .details.displayAspect,
              (Ratio{4, 3}));
    EXPECT_FALSE(readVideoDetails(StreamType::Mpeg2Video, mpeg2Sequence(720, 480, 9, 4, 1))
                     .details.displayAspect);

    // Cut: inside the quantiser matrix the size is read, the rest waits; before the
    // extension arrives the header is not complete.
    const ParsedDetails inMatrix =
        readVideoDetails(StreamType::Mpeg2Video, std::span(interlaced).first(30));
    EXPECT_FALSE(inMatrix.complete);
    EXPECT_EQ(inMatrix.details.width, 1920);
    EXPECT_FALSE(inMatrix.details.scan);
    const ParsedDetails inSize =
        readVideoDetails(StreamType::Mpeg2Video, std::span(interlaced).first(6));
    EXPECT_FALSE(inSize.details.width);
}

// ---- H.264 ----

struct SpsFields {
    int profile = 100;
    int level = 41;
    int widthMbs = 120;
    int heightMapUnits = 68;
    bool frameMbsOnly = true;
    std::array<int, 4> crop{}; // left, right, top, bottom
    std::optional<int> aspectIdc;
    std::optional<std::pair<int, int>> extendedSar;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> timing; // units in tick, time scale
    // High profile: the delta_scale values of the first 4x4 scaling list, the only one sent;
    // none: no scaling matrices.
    std::vector<std::int64_t> scalingDeltas;
};

std::vector<std::uint8_t> spsUnit(const SpsFields& f) {
    BitWriter w; // the payload after the NAL header, before emulation prevention
    w.put(static_cast<unsigned>(f.profile), 8).put(0, 8);
    w.put(static_cast<unsigned>(f.level), 8).ue(0);
    if (f.profile == 100) {
        w.ue(1).ue(0).ue(0).put(0, 1); // 4:2:0, 8 bits
        w.put(f.scalingDeltas.empty() ? 0 : 1, 1);
        if (!f.scalingDeltas.empty()) {
            w.put(1, 1); // list 0 present
            for (const std::int64_t delta : f.scalingDeltas) {
                w.ue(static_cast<std::uint32_t>(delta > 0 ? 2 * delta - 1 : -2 * delta));
            }
            w.put(0, 7); // lists 1 to 7 absent
        }
    }
    w.ue(0).ue(0).ue(4).ue(4).put(0, 1);
    w.ue(static_cast<unsigned>(f.widthMbs - 1)).ue(static_cast<unsigned>(f.heightMapUnits - 1));
    w.put(f.frameMbsOnly ? 1 : 0, 1);
    if (!f.frameMbsOnly) {
        w.put(0, 1);
    }
    w.put(1, 1);
    const bool cropped = f.crop != std::array<int, 4>{};
    w.put(cropped ? 1 : 0, 1);
    for (int side = 0; cropped && side < 4; ++side) {
        w.ue(static_cast<unsigned>(f.crop[static_cast<std::size_t>(side)]));
    }
    const bool vui = f.aspectIdc || f.timing;
    w.put(vui ? 1 : 0, 1);
    if (vui) {
        w.put(f.aspectIdc ? 1 : 0, 1);
        if (f.aspectIdc) {
            w.put(static_cast<unsigned>(*f.aspectIdc), 8);
            if (*f.aspectIdc == 255) {
                w.put(static_cast<unsigned>(f.extendedSar->first), 16);
                w.put(static_cast<unsigned>(f.extendedSar->second), 16);
            }
        }
        w.put(0, 1).put(1, 1).put(5, 3).put(0, 1).put(1, 1).put(0x010101, 24); // signal type
        w.put(0, 1).put(f.timing ? 1 : 0, 1);
        if (f.timing) {
            w.put(f.timing->first, 32).put(f.timing->second, 32).put(1, 1);
        }
        w.put(0, 5); // no HRD, no pic_struct, no restriction
    }
    w.put(1, 1).align(); // rbsp stop bit
    // Two zero bytes and one of 0-3 take an emulation prevention byte between them, as an
    // encoder writes them: a long Exp-Golomb code would otherwise read as a start code.
    std::vector<std::uint8_t> unit{0, 0, 0, 1, 0x67};
    int zeros = 0;
    for (const std::uint8_t byte : w.bytes) {
        if (zeros >= 2 && byte <= 3) {
            unit.push_back(3);
            zeros = 0;
        }
        unit.push_back(byte);
        zeros = byte == 0 ? zeros + 1 : 0;
    }
    unit.insert(unit.end(), {0, 0, 0, 1, 0x68, 0xCE});
    return unit;
}

// What a video header's table case expects of the picture: its size, scan, display aspect
// (reduced before it is compared) and frame rate.
struct Picture {
    int width;
    int height;
    ScanType scan;
    std::optional<Ratio> aspect;
    std::optional<Ratio> rate;
};

void expectPicture(const StreamDetails& d, const Picture& want) {
    EXPECT_EQ(d.width, want.width);
    EXPECT_EQ(d.height, want.height);
    EXPECT_EQ(d.scan, want.scan);
    if (want.aspect) {
        EXPECT_EQ(d.displayAspect, reducedRatio(want.aspect->num, want.aspect->den));
    } else {
        EXPECT_FALSE(d.displayAspect);
    }
    EXPECT_EQ(d.frameRate, want.rate);
}

TEST(StreamDetails, H264CroppingAndVui) {
    const struct {
        const char* name;
        SpsFields sps;
        Picture picture;
    } cases[] = {
        {"1080p cropped from 1088, square samples, 23.976",
         {.crop = {0, 0, 0, 4}, .aspectIdc = 1, .timing = std::pair{1001u, 48000u}},
         {1920, 1080, ScanType::Progressive, Ratio{16, 9}, Ratio{24000, 1001}}},
        {"1080i in field pairs, cropped by two field rows",
         {.heightMapUnits = 34,
          .frameMbsOnly = false,
          .crop = {0, 0, 0, 2},
          .aspectIdc = 1,
          .timing = std::pair{1001u, 60000u}},
         {1920, 1080, ScanType::Interlaced, Ratio{16, 9}, Ratio{30000, 1001}}},
        {"anamorphic 1440 wide, 4:3 samples",
         {.widthMbs = 90, .crop = {0, 0, 0, 4}, .aspectIdc = 14},
         {1440, 1080, ScanType::Progressive, Ratio{16, 9}, std::nullopt}},
        {"extended sample aspect, left and right cropped",
         {.widthMbs = 45,
          .heightMapUnits = 30,
          .crop = {4, 4, 0, 0},
          .aspectIdc = 255,
          .extendedSar = std::pair{32, 27}},
         {704, 480, ScanType::Progressive, Ratio{1408, 810} /* reduced below */, std::nullopt}},
        {"a scaling list cut short by its first delta (the default matrix)",
         {.crop = {0, 0, 0, 4}, .scalingDeltas = {-8}},
         {1920, 1080, ScanType::Progressive, std::nullopt, std::nullopt}},
        // The largest delta_scale a 32-bit code holds: nextScale is taken modulo 256 as the
        // sum is, without overflowing on the way (7 then, and the zeros keep it).
        {"a scaling list whose first delta is the largest code",
         {.crop = {0, 0, 0, 4},
          .scalingDeltas = {2147483647, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
         {1920, 1080, ScanType::Progressive, std::nullopt, std::nullopt}},
        {"no VUI: no aspect, no rate",
         {.profile = 77, .crop = {0, 0, 0, 4}},
         {1920, 1080, ScanType::Progressive, std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = spsUnit(c.sps);
        const ParsedDetails parsed = readVideoDetails(StreamType::H264Video, bytes);
        EXPECT_TRUE(parsed.complete);
        expectPicture(parsed.details, c.picture);
    }
    const StreamDetails high = readVideoDetails(StreamType::H264Video, spsUnit({})).details;
    EXPECT_EQ(high.profile, "High");
    EXPECT_EQ(high.level, "4.1");
    // Cut before the next unit: not complete, and what was read whole stands.
    const auto bytes =
        spsUnit({.crop = {0, 0, 0, 4}, .aspectIdc = 1, .timing = std::pair{1001u, 48000u}});
    const ParsedDetails cut = readVideoDetails(StreamType::H264Video, std::span(bytes).first(16));
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.details.height, 1080);
    EXPECT_FALSE(cut.details.frameRate);
}

// ---- VC-1 ----

TEST(StreamDetails, Vc1InterlacedAndProgressive) {
    const struct {
        const char* name;
        Vc1Fields fields;
        Picture picture;
    } cases[] = {
        {"1080p 23.976, square samples",
         {.aspect = 1, .rateCodes = std::pair{1, 2}},
         {1920, 1080, ScanType::Progressive, Ratio{16, 9}, Ratio{24000, 1001}}},
        {"1080i 29.97",
         {.interlace = true, .aspect = 1, .rateCodes = std::pair{3, 2}},
         {1920, 1080, ScanType::Interlaced, Ratio{16, 9}, Ratio{30000, 1001}}},
        {"no aspect code: the display size's",
         {.rateCodes = std::pair{2, 1}, .leakyBuckets = 0},
         {1920, 1080, ScanType::Progressive, Ratio{16, 9}, Ratio{25, 1}}},
        {"the entry point codes a smaller picture",
         {.aspect = 1, .leakyBuckets = 3, .entrySize = std::pair{1440, 1080}},
         {1440, 1080, ScanType::Progressive, Ratio{4, 3}, std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = vc1Headers(c.fields);
        const ParsedDetails parsed = readVideoDetails(StreamType::Vc1Video, bytes);
        EXPECT_TRUE(parsed.complete);
        EXPECT_EQ(parsed.details.codec, "VC-1");
        EXPECT_EQ(parsed.details.profile, "Advanced");
        expectPicture(parsed.details, c.picture);
    }
    // Without the entry point the picture's size may still change: not complete.
    const auto bytes = vc1Headers({.aspect = 1});
    const ParsedDetails cut = readVideoDetails(StreamType::Vc1Video, std::span(bytes).first(20));
    EXPECT_FALSE(cut.complete);
    EXPECT_EQ(cut.details.width, 1920);
}

// A unit's zero bytes before the next start code (a 4-byte start code, stuffing) are none of
// its bits, so that its details do not hang on where the stream is cut: an entry point too
// short for its coded size must read the same whole as in two pieces cut between the zeros.
TEST(StreamDetails, Vc1UnitsReadTheSameWhereverTheZerosBeforeAStartCodeAreCut) {
    const Vc1Fields fields{.aspect = 1, .leakyBuckets = 0, .entrySize = std::pair{1440, 1080}};
    const std::vector<std::uint8_t> headers = vc1Headers(fields);
    const std::vector<std::uint8_t> frame = testmux::vc1Frame(fields);
    // vc1Headers: the sequence header's unit, the entry point's, then the frame.
    const std::vector<std::uint8_t> entryCode{0, 0, 1, 0x0E};
    const auto entryAt =
        std::search(headers.begin(), headers.end(), entryCode.begin(), entryCode.end());
    ASSERT_NE(entryAt, headers.end());
    const std::vector<std::uint8_t> sequence(headers.begin(), entryAt + 4);
    const std::vector<std::uint8_t> entry(entryAt + 4, headers.end() - std::ssize(frame));
    const struct {
        const char* name;
        std::vector<std::uint8_t> stream;
        int width;
    } cases[] = {
        {"a 4-byte start code after each unit", joined({{0}, sequence, entry, {0}, frame}), 1440},
        {"an entry point cut before its coded size, stuffing after it",
         joined({sequence, {entry[0], entry[1], entry[2]}, {0, 0, 0}, frame}), 1920},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ParsedDetails whole = readVideoDetails(StreamType::Vc1Video, c.stream);
        EXPECT_TRUE(whole.complete);
        EXPECT_EQ(whole.details.width, c.width);
        for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
            SCOPED_TRACE(cut);
            DetailsReader reader;
            reader.payload(StreamKind::Video, 0, StreamType::Vc1Video, {}, true, c.stream.data(),
                           cut);
            reader.payload(StreamKind::Video, 0, StreamType::Vc1Video, {}, false,
                           c.stream.data() + cut, c.stream.size() - cut);
            EXPECT_EQ(reader.details(StreamKind::Video, 0), whole.details);
        }
    }
}

// ---- subpicture units, and the reader over cut stretches ----

TEST(StreamDetails, SubpictureUnitsFormsAndForcedStarts) {
    std::vector<std::uint8_t> stream;
    for (int n = 0; n < 5; ++n) {
        testmux::SpuPicture picture =
            testmux::patternPicture(static_cast<std::uint32_t>(n), 100, 800, 64, 20);
        picture.forced = n % 2 == 1;
        picture.stopDelay = 50;
        const auto unit = testmux::spuBytes(picture);
        stream.insert(stream.end(), unit.begin(), unit.end());
    }
    // Fed whole and in every cut of three pieces at steps through the stream: one count.
    for (std::size_t step : {stream.size(), std::size_t{1}, std::size_t{7}, std::size_t{1000}}) {
        SCOPED_TRACE(step);
        SubpictureCounter counter;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            counter.feed(std::span(stream).subspan(at, std::min(step, stream.size() - at)));
        }
        const StreamDetails d = counter.details();
        EXPECT_EQ(d.form, "8-bit HD");
        EXPECT_EQ(d.units, 5);
        EXPECT_EQ(d.forcedUnits, 2);
    }
    testmux::SpuPicture twoBit = testmux::patternPicture(9, 0, 0, 16, 4);
    twoBit.twoBit = true;
    for (auto& pixel : twoBit.pixels) {
        pixel &= 3;
    }
    SubpictureCounter counter;
    counter.feed(testmux::spuBytes(twoBit));
    EXPECT_EQ(counter.details().form, "2-bit HD");
    EXPECT_EQ(detailsLine(counter.details()), "2-bit HD, 1 unit, 0 forced");
    // A unit whose size cannot be: counting stops there, what was counted stays.
    std::vector<std::uint8_t> bad = stream;
    const std::vector<std::uint8_t> broken{0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 10};
    bad.insert(bad.end(), broken.begin(), broken.end());
    bad.insert(bad.end(), stream.begin(), stream.end());
    SubpictureCounter lost;
    lost.feed(bad);
    EXPECT_EQ(lost.details().units, 5);
}

TEST(StreamDetails, TheReaderGivesTheSameDetailsWhereverStretchesAreCutAndWarnsOnce) {
    // An E-AC-3 5.1 stream whose third unit is stereo.
    std::vector<std::uint8_t> stream;
    for (int unit = 0; unit < 8; ++unit) {
        const auto frame = unit == 2 ? eac3Frame({.acmod = 2, .lfe = false}) : eac3Frame({});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    std::optional<StreamDetails> whole;
    for (std::size_t step : {stream.size(), std::size_t{1}, std::size_t{13}, std::size_t{2048}}) {
        SCOPED_TRACE(step);
        DetailsReader reader;
        int warnings = 0;
        std::optional<DetailsReader::Change> change;
        for (std::size_t at = 0; at < stream.size(); at += step) {
            const std::size_t n = std::min(step, stream.size() - at);
            if (auto c = reader.payload(StreamKind::Audio, 0, StreamType::DDPlus, {}, at == 0,
                                        stream.data() + at, n)) {
                ++warnings;
                change = c;
            }
        }
        // Another type in the same slot is not mixed in.
        const auto stray = ac3Frame(0, 4, 1, false, 128);
        reader.payload(StreamKind::Audio, 0, StreamType::DD, {}, true, stray.data(), stray.size());
        const auto d = reader.details(StreamKind::Audio, 0);
        ASSERT_TRUE(d);
        EXPECT_EQ(detailsLine(*d), "E-AC-3 5.1 48 kHz 640 kb/s");
        EXPECT_EQ(trackNameFromDetails(*d), "DD+ 5.1");
        EXPECT_EQ(warnings, 1);
        ASSERT_TRUE(change);
        EXPECT_EQ(change->later.channelLayout, "2.0");
        if (whole) {
            EXPECT_EQ(*d, *whole);
        }
        whole = d;
    }
    // A stream whose bytes say nothing has no details at all.
    DetailsReader reader;
    const std::vector<std::uint8_t> noise(3000, 0x11);
    reader.payload(StreamKind::Audio, 3, StreamType::DD, {}, true, noise.data(), noise.size());
    EXPECT_FALSE(reader.details(StreamKind::Audio, 3));
}

TEST(StreamDetails, TrackNames) {
    StreamDetails lpcm = lpcmDetails(0x81);
    EXPECT_EQ(trackNameFromDetails(lpcm), "LPCM 2.0 24-bit");
    StreamDetails dts;
    dts.codec = "DTS";
    dts.profile = "DTS-HD MA";
    dts.channels = 6;
    dts.channelLayout = "5.1";
    EXPECT_EQ(trackNameFromDetails(dts), "DTS-HD MA 5.1");
    StreamDetails six = lpcmDetails(0x85);
    EXPECT_EQ(trackNameFromDetails(six), "LPCM 6ch 24-bit");
    EXPECT_EQ(trackNameFromDetails(StreamDetails{}), "");
}

} // namespace
} // namespace quorvel
