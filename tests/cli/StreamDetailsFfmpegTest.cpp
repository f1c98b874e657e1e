// The details quorvel-cli scan reads of each stream against what ffprobe reads of the same
// bytes: real streams encoded by ffmpeg, LPCM in each depth at 48 and 96 kHz, and subpicture
// units of which some are forced, in one EVO file; and the streams no encoder here makes
// (VC-1, E-AC-3 7.1), built from the field tables, which ffprobe reads raw.
#include "tests/support/ElementaryStreams.h"
#include "tests/support/MediaTools.h"
#include "tests/support/StreamHeaders.h"
#include "tests/support/SubpictureUnits.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <map>

// The cases name only the fields that differ from a header's usual values.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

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

// ffprobe's reading of a raw elementary stream of this format: its one stream. ffprobe must
// find nothing wrong with the bytes, at its strictest where it decodes them.
nlohmann::json probeRaw(const fs::path& folder, const std::string& file,
                        const std::string& format) {
    const test::ToolRun run =
        test::runTool({"ffprobe", "-v", "error", "-err_detect", "crccheck+bitstream+buffer+explode",
                       "-f", format, "-show_streams", "-of", "json", file},
                      folder);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const nlohmann::json probe = nlohmann::json::parse(run.out);
    EXPECT_EQ(probe.at("streams").size(), 1u);
    return probe.at("streams").at(0);
}

// scan --json's details of the one stream of an EVO file holding this stream alone.
nlohmann::json scannedDetails(const fs::path& folder, const ElementaryStream& stream) {
    writeFile((folder / "FEATURE_1.EVO").string(), muxElementaryStreams({stream}));
    const nlohmann::json scan = nlohmann::json::parse(test::mustRunTool(
        {fs::absolute(QUORVEL_CLI_PATH).string(), "scan", "--json", "FEATURE_1.EVO"}, folder));
    EXPECT_EQ(scan.at("streams").size(), 1u);
    return scan.at("streams").at(0).at("details");
}

TEST(StreamDetailsFfmpegTest, Vc1HeadersBuiltFromTheFieldTablesReadAsFfprobeReadsThem) {
    QUORVEL_REQUIRE_TOOL("ffprobe")
    // Every case states its frame rate: without one, ffprobe's raw reader says 25 of its own.
    const struct {
        const char* name;
        Vc1Fields fields;
    } cases[] = {
        {"1080p 23.976, square samples",
         {.pulldown = true, .aspect = 1, .rateCodes = std::pair{1, 2}}},
        {"1080i 29.97",
         {.pulldown = true, .interlace = true, .aspect = 1, .rateCodes = std::pair{3, 2}}},
        {"interlaced without pulldown",
         {.interlace = true, .aspect = 1, .rateCodes = std::pair{3, 2}}},
        {"480i, 10:11 samples, shown 640 wide",
         {.codedWidth = 720,
          .codedHeight = 480,
          .pulldown = true,
          .interlace = true,
          .displaySize = std::pair{640, 480},
          .aspect = 3,
          .rateCodes = std::pair{3, 2}}},
        {"576i 25, 16:11 samples",
         {.codedWidth = 720,
          .codedHeight = 576,
          .pulldown = true,
          .interlace = true,
          .aspect = 4,
          .rateCodes = std::pair{2, 1}}},
        {"1440x1080 with 4:3 samples given by their sides, 24 fps",
         {.codedWidth = 1440,
          .pulldown = true,
          .aspect = 15,
          .aspectSize = std::pair{4, 3},
          .rateCodes = std::pair{1, 1}}},
        {"no aspect code: the display size's, no HRD",
         {.codedWidth = 1440,
          .displaySize = std::pair{1920, 1080},
          .rateCodes = std::pair{2, 1},
          .leakyBuckets = 0}},
        {"720p 60 as a 1/32 exponent, three leaky buckets",
         {.codedWidth = 1280,
          .codedHeight = 720,
          .pulldown = true,
          .aspect = 1,
          .rateExponent = 60 * 32 - 1,
          .leakyBuckets = 3}},
        {"the entry point codes a smaller picture, 59.94",
         {.pulldown = true,
          .aspect = 1,
          .rateCodes = std::pair{5, 2},
          .leakyBuckets = 2,
          .entrySize = std::pair{1440, 816}}},
    };
    test::TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ElementaryStream stream;
        stream.ref = {0xFD};
        stream.bytes = vc1Headers(c.fields);
        stream.units.push_back({0, 0});
        // More frames, so that the headers' unit is followed as a reader meets it on a disc.
        for (std::uint64_t frame = 1; frame < 8; ++frame) {
            stream.units.push_back({stream.bytes.size(), frame * 3003});
            const std::vector<std::uint8_t> start = vc1Frame(c.fields);
            stream.bytes.insert(stream.bytes.end(), start.begin(), start.end());
            stream.bytes.insert(stream.bytes.end(), 40, 0x5A);
        }
        writeFile((dir.path() / "video.vc1").string(), stream.bytes);
        const nlohmann::json p = probeRaw(dir.path(), "video.vc1", "vc1");
        const nlohmann::json d = scannedDetails(dir.path(), stream);
        EXPECT_EQ(d.at("codec"), "VC-1");
        EXPECT_EQ(p.at("codec_name"), "vc1");
        EXPECT_EQ(d.at("profile"), p.at("profile"));
        EXPECT_EQ(d.at("level"), std::to_string(p.at("level").get<int>()));
        EXPECT_EQ(d.at("width"), p.at("width"));
        EXPECT_EQ(d.at("height"), p.at("height"));
        EXPECT_EQ(d.at("frame_rate"), p.at("r_frame_rate"));
        EXPECT_EQ(d.at("display_aspect"), p.at("display_aspect_ratio"));
        // ffprobe reads the field order from the pictures' TFF, which they carry only when
        // the sequence sets PULLDOWN; without it ffprobe says progressive whatever INTERLACE
        // says, so the flag is checked against the field the stream was built with.
        if (c.fields.pulldown) {
            EXPECT_EQ(p.at("field_order"), c.fields.interlace ? "tt" : "progressive");
            EXPECT_EQ(d.at("scan"),
                      p.at("field_order") == "progressive" ? "progressive" : "interlaced");
        } else {
            EXPECT_EQ(p.at("field_order"), "progressive");
            EXPECT_EQ(d.at("scan"), c.fields.interlace ? "interlaced" : "progressive");
        }
    }
}

TEST(StreamDetailsFfmpegTest, Eac3BuiltFromTheFieldTablesReadsAsFfprobeReadsIt) {
    QUORVEL_REQUIRE_TOOL("ffprobe")
    // chanmap bits from the most significant: L C R Ls Rs Lc/Rc Lrs/Rrs ...: Ls Rs Lrs Rrs.
    const std::uint16_t surroundAndBack = 0b0001'1010'0000'0000;
    const struct {
        const char* name;
        std::vector<Eac3Header> unit; // an independent frame, then its dependent ones
        int channels;
        const char* layout;
        const char* probeLayout; // ffprobe's name of it
    } cases[] = {
        {"7.1: 5.1 and a dependent frame with the side and back pairs",
         {Eac3Header{}, Eac3Header{.streamType = 1,
                                   .bytes = 1024,
                                   .acmod = 6,
                                   .lfe = false,
                                   .chanmap = surroundAndBack}},
         8,
         "7.1",
         "7.1"},
        {"stereo, two blocks a frame",
         {Eac3Header{.bytes = 384, .blocksCode = 1, .acmod = 2, .lfe = false}},
         2,
         "2.0",
         "stereo"},
        {"mono at 32 kHz, one block a frame",
         {Eac3Header{.bytes = 200, .fscod = 2, .blocksCode = 0, .acmod = 1, .lfe = false}},
         1,
         "1.0",
         "mono"},
    };
    test::TempFolder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Eac3Header& first = c.unit.front();
        const std::uint64_t blocks =
            std::array{1u, 2u, 3u, 6u}[static_cast<std::size_t>(first.blocksCode)];
        const std::uint64_t rate =
            std::array{48000u, 44100u, 32000u}[static_cast<std::size_t>(first.fscod)];
        ElementaryStream stream;
        stream.ref = {0xBD, 0xC0};
        for (std::uint64_t n = 0; n < 12; ++n) {
            stream.units.push_back({stream.bytes.size(), n * blocks * 256 * 90000 / rate});
            for (const Eac3Header& header : c.unit) {
                const std::vector<std::uint8_t> frame = eac3Frame(header);
                stream.bytes.insert(stream.bytes.end(), frame.begin(), frame.end());
            }
        }
        writeFile((dir.path() / "audio.eac3").string(), stream.bytes);
        const nlohmann::json p = probeRaw(dir.path(), "audio.eac3", "eac3");
        const nlohmann::json d = scannedDetails(dir.path(), stream);
        EXPECT_EQ(d.at("codec"), "E-AC-3");
        EXPECT_EQ(p.at("codec_name"), "eac3");
        EXPECT_EQ(p.at("channels"), c.channels);
        EXPECT_EQ(p.at("channel_layout"), c.probeLayout);
        EXPECT_EQ(d.at("channels"), p.at("channels"));
        EXPECT_EQ(d.at("channel_layout"), c.layout);
        EXPECT_EQ(d.at("sample_rate"), std::stoi(p.at("sample_rate").get<std::string>()));
        ASSERT_TRUE(p.contains("bit_rate"));
        EXPECT_EQ(d.at("bit_rate"), std::stoll(p.at("bit_rate").get<std::string>()));
    }
}

} // namespace
} // namespace quorvel::testmux
