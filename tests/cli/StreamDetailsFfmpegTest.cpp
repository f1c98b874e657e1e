// The details quorvel-cli scan reads of each stream against what ffprobe reads of the same
// EVO file: real streams encoded by ffmpeg, LPCM in each depth at 48 and 96 kHz, and
// subpicture units of which some are forced.
#include "tests/support/ElementaryStreams.h"
#include "tests/support/MediaTools.h"
#include "tests/support/SubpictureUnits.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

namespace quorvel::testmux {
namespace {

namespace fs = std::filesystem;

// A stream's id as ffprobe names it: the stream id of video, the sub-stream id of the rest.
std::string probeId(const StreamRef& ref) {
    std::array<char, 16> text{};
    if (ref.streamId == 0xBD) {
        std::snprintf(text.data(), text.size(), "0x%x", static_cast<unsigned>(ref.substreamId));
    } else {
        std::snprintf(text.data(), text.size(), "0x1%02x", static_cast<unsigned>(ref.streamId));
    }
    return text.data();
}

// The LPCM sample stream under another format byte: ffprobe reads the format from the header.
ElementaryStream lpcmAs(const fs::path& folder, int slot, std::uint8_t fields) {
    ElementaryStream stream = loadElementaryStream(folder, Codec::Lpcm16, slot);
    stream.lpcmFields = fields;
    return stream;
}

ElementaryStream subpictures(std::uint8_t substreamId, int units, int forced) {
    ElementaryStream stream;
    stream.ref = {0xBD, substreamId};
    stream.unitPerPacket = true;
    for (int n = 0; n < units; ++n) {
        SpuPicture picture = patternPicture(static_cast<std::uint32_t>(n), 100, 200, 120, 30);
        picture.forced = n < forced;
        picture.stopDelay = 40;
        const std::vector<std::uint8_t> unit = spuBytes(picture);
        stream.units.push_back({stream.bytes.size(), static_cast<std::uint64_t>(n) * 20000});
        stream.bytes.insert(stream.bytes.end(), unit.begin(), unit.end());
    }
    return stream;
}

TEST(StreamDetailsFfmpegTest, TheDetailsAreWhatFfprobeReadsOfTheSameFile) {
    for (const char* tool : {"ffmpeg", "ffprobe"}) {
        QUORVEL_REQUIRE_TOOL(tool)
    }
    ASSERT_TRUE(sampleStreamsPresent()) << "the build made no sample streams (ffmpeg missing)";
    const fs::path folder = sampleStreamFolder();
    std::vector<ElementaryStream> streams;
    for (const auto& [codec, slot] : std::vector<std::pair<Codec, int>>{{Codec::Mpeg2, 0},
                                                                        {Codec::H264, 1},
                                                                        {Codec::Eac3, 0},
                                                                        {Codec::Ac3, 1},
                                                                        {Codec::Dts, 2},
                                                                        {Codec::TrueHd, 3},
                                                                        {Codec::Lpcm24, 4}}) {
        if (fs::exists(folder / codecFile(codec).file)) {
            streams.push_back(loadElementaryStream(folder, codec, slot));
        }
    }
    // quantization (bits 7-6: 16, 20, 24 bits), frequency (5-4: 48, 96 kHz), channels - 1
    streams.push_back(lpcmAs(folder, 5, 0x01));
    streams.push_back(lpcmAs(folder, 6, 0x51));
    streams.push_back(lpcmAs(folder, 7, 0x81));
    streams.push_back(subpictures(0x20, 5, 2));

    test::TempFolder dir;
    writeFile((dir.path() / "FEATURE_1.EVO").string(), muxElementaryStreams(streams));
    const std::string scan = test::mustRunTool(
        {fs::absolute(QUORVEL_CLI_PATH).string(), "scan", "--json", "FEATURE_1.EVO"}, dir.path());
    const std::string probe = test::mustRunTool({"ffprobe", "-v", "error", "-count_packets",
                                                 "-show_streams", "-of", "json", "FEATURE_1.EVO"},
                                                dir.path());
    const nlohmann::json probeJson = nlohmann::json::parse(probe);
    const nlohmann::json scanJson = nlohmann::json::parse(scan);
    std::map<std::string, nlohmann::json> probed;
    for (const auto& stream : probeJson["streams"]) {
        probed[stream["id"].get<std::string>()] = stream;
    }
    std::map<int, nlohmann::json> ours; // by stream code
    for (const auto& stream : scanJson["streams"]) {
        ours[stream["stream_code"].get<int>() + (stream["kind"] == "subpicture" ? 0x1000 : 0)] =
            stream;
    }

    for (const ElementaryStream& stream : streams) {
        const std::string id = probeId(stream.ref);
        SCOPED_TRACE(id);
        ASSERT_EQ(probed.count(id), 1u);
        const nlohmann::json& p = probed[id];
        const bool subpicture =
            stream.ref.streamId == 0xBD && (stream.ref.substreamId & 0xE0) == 0x20;
        const int code = subpicture                    ? 0x1001
                         : stream.ref.streamId == 0xBD ? stream.ref.substreamId
                                                       : stream.ref.streamId;
        ASSERT_EQ(ours.count(code), 1u);
        ASSERT_TRUE(ours[code].contains("details"));
        const nlohmann::json& d = ours[code]["details"];
        const std::string type = p["codec_type"];
        if (type == "video") {
            EXPECT_EQ(d["width"], p["width"]);
            EXPECT_EQ(d["height"], p["height"]);
            EXPECT_EQ(d["frame_rate"], p["r_frame_rate"]);
            EXPECT_EQ(d["display_aspect"], p["display_aspect_ratio"]);
            EXPECT_EQ(d["scan"], p["field_order"] == "progressive" ? "progressive" : "interlaced");
        } else if (type == "audio") {
            EXPECT_EQ(d["channels"], p["channels"]);
            EXPECT_EQ(d["sample_rate"], std::stoi(p["sample_rate"].get<std::string>()));
            if (p.contains("bit_rate")) {
                EXPECT_EQ(d["bit_rate"], std::stoll(p["bit_rate"].get<std::string>()));
            } else {
                EXPECT_FALSE(d.contains("bit_rate"));
            }
            // TrueHD's major sync states no depth; ffmpeg takes it for 24 bits.
            if (d.contains("bits_per_sample") || p["codec_name"] != "truehd") {
                ASSERT_TRUE(p.contains("bits_per_raw_sample") == d.contains("bits_per_sample"));
                if (d.contains("bits_per_sample")) {
                    EXPECT_EQ(d["bits_per_sample"],
                              std::stoi(p["bits_per_raw_sample"].get<std::string>()));
                }
            }
        } else {
            EXPECT_EQ(d["units"], std::stoi(p["nb_read_packets"].get<std::string>()));
            EXPECT_EQ(d["forced_units"], 2);
            EXPECT_EQ(d["form"], "8-bit HD");
        }
    }
}

} // namespace
} // namespace quorvel::testmux
