// Real streams, encoded by ffmpeg and muxed by the test support under HD DVD ids: quorvel-cli
// gives each back as ffmpeg wrote it, and ffprobe reads the EVO with every stream where its
// PTS places it.
#include "tests/support/ElementaryStreams.h"
#include "tests/support/MediaTools.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>

namespace quorvel::testmux {
namespace {

namespace fs = std::filesystem;

struct Placed {
    Codec codec;
    int slot;
    std::uint64_t startPts;
    const char* outputName; // under quorvel-cli demux --wav
    const char* probeId;    // the stream's id as ffprobe names it
    const char* probeCodec;
};

// Each audio stream starts at a delay of its own to the video, a negative one included.
const std::vector<Placed> kPlaced{
    {Codec::Mpeg2, 0, 90000, "FEATURE_1.MPEG-2.stream.0.mpv", "0x1e0", "mpeg2video"},
    {Codec::H264, 1, 90000, "FEATURE_1.AVC.stream.1.mpv", "0x1e3", "h264"},
    {Codec::Eac3, 0, 93003, "FEATURE_1.DD+.stream.00.mpa", "0xc0", "eac3"},
    {Codec::Ac3, 1, 92700, "FEATURE_1.DD.stream.01.mpa", "0x81", "ac3"},
    {Codec::Dts, 2, 87120, "FEATURE_1.DTSHD.stream.02.mpa", "0x8a", "dts"},
    {Codec::Lpcm24, 3, 94500, "FEATURE_1.LPCM.stream.03.wav", "0xa3", "pcm_dvd"},
    {Codec::TrueHd, 4, 90900, "FEATURE_1.MLP.stream.04.mpa", "0xb4", "truehd"},
    {Codec::Lpcm16, 5, 90000, "FEATURE_1.LPCM.stream.05.wav", "0xa5", "pcm_dvd"},
};

// With CI set a missing tool fails the test; elsewhere it is skipped.
#define REQUIRE_TOOLS()                                                                            \
    for (const char* tool : {"ffmpeg", "ffprobe"}) {                                               \
        QUORVEL_REQUIRE_TOOL(tool)                                                                 \
    }                                                                                              \
    ASSERT_TRUE(sampleStreamsPresent()) << "the build made no sample streams (ffmpeg missing)"

// The samples of a WAV's data chunk.
std::string dataChunk(const std::string& wav) {
    std::size_t at = 12;
    while (at + 8 <= wav.size()) {
        std::uint32_t size = 0;
        for (std::size_t i = 4; i-- > 0;) {
            size = size << 8 | static_cast<unsigned char>(wav[at + 4 + i]);
        }
        if (wav.compare(at, 4, "data") == 0) {
            return wav.substr(at + 8, size);
        }
        at += 8 + size + (size & 1);
    }
    ADD_FAILURE() << "no data chunk";
    return {};
}

TEST(ElementaryStreamsTest, QuorvelGivesBackEachStreamAndFfprobePlacesIt) {
    REQUIRE_TOOLS();
    test::TempFolder folder;
    const fs::path streams = sampleStreamFolder();
    std::vector<Placed> placed;
    std::vector<ElementaryStream> loaded;
    for (const Placed& p : kPlaced) {
        // libx264 may be missing from ffmpeg: its stream is then not made.
        if (fs::exists(streams / codecFile(p.codec).file)) {
            placed.push_back(p);
            loaded.push_back(loadElementaryStream(streams, p.codec, p.slot, p.startPts));
        }
    }
    writeFile((folder.path() / "FEATURE_1.EVO").string(), muxElementaryStreams(loaded));
    fs::create_directories(folder.path() / "out");
    test::mustRunTool(
        {fs::absolute(QUORVEL_CLI_PATH).string(), "demux", "FEATURE_1.EVO", "-o", "out", "--wav"},
        folder.path());

    for (const Placed& p : placed) {
        const CodecFile& file = codecFile(p.codec);
        const std::string written = test::readWholeFile(folder.path() / "out" / p.outputName);
        if (file.bits == 0) {
            EXPECT_TRUE(written == test::readWholeFile(streams / file.file))
                << p.outputName << " differs from ffmpeg's " << file.file;
            continue;
        }
        // LPCM: the WAV's samples are ffmpeg's, in little-endian order.
        std::string format = "s";
        format += std::to_string(file.bits);
        test::mustRunTool({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", format + "be",
                           "-ar", std::to_string(file.rate), "-ac", std::to_string(file.channels),
                           "-i", (streams / file.file).string(), "-f", format + "le",
                           "reference.raw"},
                          folder.path());
        EXPECT_TRUE(dataChunk(written) == test::readWholeFile(folder.path() / "reference.raw"))
            << p.outputName << " holds other samples than ffmpeg's " << file.file;
    }

    // One line per stream: codec_name=...|id=...|start_time=...
    std::istringstream probe(test::mustRunTool({"ffprobe", "-v", "error", "-show_entries",
                                                "stream=id,codec_name,start_time", "-of",
                                                "compact=p=0", "FEATURE_1.EVO"},
                                               folder.path()));
    std::map<std::string, std::map<std::string, std::string>> found; // by id
    std::string line;
    while (std::getline(probe, line)) {
        std::map<std::string, std::string> fields;
        std::istringstream pairs(line);
        std::string pair;
        while (std::getline(pairs, pair, '|')) {
            const std::size_t equals = pair.find('=');
            fields[pair.substr(0, equals)] = pair.substr(equals + 1);
        }
        if (fields.count("id")) { // not a line of side data
            found[fields["id"]] = fields;
        }
    }
    EXPECT_EQ(found.size(), placed.size());
    for (const Placed& p : placed) {
        ASSERT_TRUE(found.count(p.probeId)) << p.probeId;
        EXPECT_EQ(found[p.probeId]["codec_name"], p.probeCodec) << p.probeId;
        EXPECT_NEAR(std::atof(found[p.probeId]["start_time"].c_str()),
                    static_cast<double>(p.startPts) / 90000, 0.001)
            << p.probeId;
    }
}

} // namespace
} // namespace quorvel::testmux
