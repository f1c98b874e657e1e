// quorvel-cli demux --wav against an independent decoder: ffmpeg makes DVD LPCM program
// streams, decodes them itself, and ffprobe reads the WAV files quorvel writes.
#include "tests/support/MediaTools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using quorvel::test::ffmpegWords;
using quorvel::test::mustRunTool;
using quorvel::test::readWholeFile;
using quorvel::test::runTool;

// The samples of a WAV's data chunk, found by walking its chunks.
std::string dataChunk(const std::string& wav) {
    std::size_t at = 12;
    while (at + 8 <= wav.size()) {
        std::uint32_t size = 0;
        for (int i = 3; i >= 0; --i) {
            size =
                size << 8 | static_cast<unsigned char>(wav[at + 4 + static_cast<std::size_t>(i)]);
        }
        if (wav.compare(at, 4, "data") == 0) {
            return wav.substr(at + 8, size);
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk";
    return {};
}

struct PeerCase {
    const char* name;
    int rate;
    int channels;
    const char* sampleFormat; // what ffmpeg's pcm_dvd encoder is fed: s16 or s32 (24 bits)
    const char* decoder;      // ffmpeg's decoder to plain samples: pcm_s16le or pcm_s24le
    int bits;
};

class WavFfmpegTest : public ::testing::TestWithParam<PeerCase> {
protected:
    void SetUp() override {
        for (const char* tool : {"ffmpeg", "ffprobe"}) {
            QUORVEL_REQUIRE_TOOL(tool)
        }
    }
    quorvel::test::TempFolder folder;
};

// Two seconds of noise, a source of its own per channel, so that no two channels agree and
// every bit of every sample counts.
TEST_P(WavFfmpegTest, TheWavHoldsWhatFfmpegDecodes) {
    const PeerCase& c = GetParam();
    const fs::path& dir = folder.path();
    std::vector<std::string> make;
    std::string pads;
    for (int i = 0; i < c.channels; ++i) {
        std::string source = "anoisesrc=sample_rate=";
        source += std::to_string(c.rate);
        source += ":amplitude=0.6:duration=2:seed=";
        source += std::to_string(17 + i);
        make.insert(make.end(), {"-f", "lavfi", "-i", source});
        pads += '[';
        pads += std::to_string(i);
        pads += ":a]";
    }
    if (c.channels > 1) {
        make.insert(make.end(),
                    {"-filter_complex",
                     pads + "amerge=inputs=" + std::to_string(c.channels) + "[a]", "-map", "[a]"});
    }
    make.insert(make.end(),
                {"-sample_fmt", c.sampleFormat, "-c:a", "pcm_dvd", "-f", "vob", "FEATURE_1.EVO"});
    mustRunTool(ffmpegWords(make), dir);
    fs::create_directories(dir / "out");
    mustRunTool(
        {fs::absolute(QUORVEL_CLI_PATH).string(), "demux", "FEATURE_1.EVO", "-o", "out", "--wav"},
        dir);
    const fs::path wav = dir / "out" / "FEATURE_1.LPCM.stream.00.wav";
    ASSERT_TRUE(fs::exists(wav));

    const std::string rawFormat = std::string(c.decoder).substr(4); // s16le, s24le
    mustRunTool(
        ffmpegWords({"-i", "FEATURE_1.EVO", "-c:a", c.decoder, "-f", rawFormat, "reference.raw"}),
        dir);
    const std::string expected = readWholeFile(dir / "reference.raw");
    const std::string samples = dataChunk(readWholeFile(wav));
    ASSERT_EQ(samples.size(), expected.size());
    EXPECT_TRUE(samples == expected) << "the data chunk differs from ffmpeg's decoding";
    EXPECT_EQ(samples.size(), static_cast<std::size_t>(2 * c.rate * c.channels * c.bits / 8));

    const std::string probe =
        mustRunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries",
                     "stream=codec_name,sample_rate,channels,bits_per_sample,duration", "-of",
                     "default=noprint_wrappers=1", wav.string()},
                    dir);
    std::map<std::string, std::string> fields;
    std::istringstream lines(probe);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t eq = line.find('=');
        fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    EXPECT_EQ(fields["codec_name"], c.bits == 16 ? "pcm_s16le" : "pcm_s24le");
    EXPECT_EQ(fields["sample_rate"], std::to_string(c.rate));
    EXPECT_EQ(fields["channels"], std::to_string(c.channels));
    EXPECT_EQ(fields["bits_per_sample"], std::to_string(c.bits));
    EXPECT_NEAR(std::stod(fields["duration"]), 2.0, 1e-6);
}

// 16-bit 5.1 at 48 kHz and 24-bit stereo at 96 kHz first; then 24-bit mono and 24-bit 5.1
// and 7.1, where the packing's low bytes are gathered differently than in stereo.
INSTANTIATE_TEST_SUITE_P(
    Peer, WavFfmpegTest,
    ::testing::Values(PeerCase{"s16_5_1_48k", 48000, 6, "s16", "pcm_s16le", 16},
                      PeerCase{"s24_stereo_96k", 96000, 2, "s32", "pcm_s24le", 24},
                      PeerCase{"s24_mono_48k", 48000, 1, "s32", "pcm_s24le", 24},
                      PeerCase{"s24_5_1_48k", 48000, 6, "s32", "pcm_s24le", 24},
                      PeerCase{"s24_7_1_48k", 48000, 8, "s32", "pcm_s24le", 24}),
    [](const ::testing::TestParamInfo<PeerCase>& param) { return std::string(param.param.name); });

} // namespace

namespace {

// ffmpeg's encoder writes no 20-bit LPCM, but its decoder reads it: the 24-bit stream's
// packets with their quantization field set to 20 bits are a 20-bit stream of other
// samples. ffmpeg decodes them to 32 bits, the 20 bits on top; quorvel's 24-bit samples
// must be those same top three bytes.
TEST(WavFfmpeg20Bit, The24BitContainerHoldsWhatFfmpegDecodes) {
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        QUORVEL_REQUIRE_TOOL(tool)
    }
    quorvel::test::TempFolder folder;
    const fs::path& dir = folder.path();
    mustRunTool(
        ffmpegWords({"-f", "lavfi", "-i",
                     "anoisesrc=sample_rate=48000:amplitude=0.6:duration=1:seed=5", "-f", "lavfi",
                     "-i", "anoisesrc=sample_rate=48000:amplitude=0.6:duration=1:seed=6",
                     "-filter_complex", "[0:a][1:a]amerge=inputs=2[a]", "-map", "[a]",
                     "-sample_fmt", "s32", "-c:a", "pcm_dvd", "-f", "vob", "made.vob"}),
        dir);
    std::string stream = readWholeFile(dir / "made.vob");
    int patched = 0;
    for (std::size_t at = stream.find(std::string("\0\0\1\xBD", 4)); at != std::string::npos;
         at = stream.find(std::string("\0\0\1\xBD", 4), at + 4)) {
        const std::size_t substream = at + 9 + static_cast<unsigned char>(stream[at + 8]);
        ASSERT_EQ(static_cast<unsigned char>(stream[substream]), 0xA0);
        char& fields = stream[substream + 5];
        fields = static_cast<char>((static_cast<unsigned char>(fields) & 0x3F) | 0x40);
        ++patched;
    }
    ASSERT_GT(patched, 0);
    std::ofstream(dir / "FEATURE_1.EVO", std::ios::binary) << stream;

    fs::create_directories(dir / "out");
    mustRunTool(
        {fs::absolute(QUORVEL_CLI_PATH).string(), "demux", "FEATURE_1.EVO", "-o", "out", "--wav"},
        dir);
    mustRunTool(
        ffmpegWords({"-i", "FEATURE_1.EVO", "-c:a", "pcm_s32le", "-f", "s32le", "reference.raw"}),
        dir);
    const std::string decoded = readWholeFile(dir / "reference.raw");
    std::string top;
    std::size_t lowBitsSet = 0; // 20 bits on top of 32: the lowest byte is always zero
    for (std::size_t i = 0; i + 4 <= decoded.size(); i += 4) {
        lowBitsSet += decoded[i] != '\0' ? 1u : 0u;
        top += decoded.substr(i + 1, 3);
    }
    EXPECT_EQ(lowBitsSet, 0u);
    const std::string samples =
        dataChunk(readWholeFile(dir / "out" / "FEATURE_1.LPCM.stream.00.wav"));
    ASSERT_EQ(samples.size(), top.size());
    EXPECT_TRUE(samples == top) << "the data chunk differs from ffmpeg's decoding";
}

} // namespace
