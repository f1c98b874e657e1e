// The picture size read from video sequence headers: the sample streams' against what ffprobe
// reads of them, and a header laid out by hand.
#include "engine/PictureSize.h"
#include "tests/support/ElementaryStreams.h"
#include "tests/support/MediaTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// ffprobe's "width,height" line; a stream with side data ends it with one more, empty field.
std::string sizeLine(const std::string& out) {
    std::string line = out.substr(0, out.find('\n'));
    while (!line.empty() && line.back() == ',') {
        line.pop_back();
    }
    return line;
}

TEST(PictureSize, TheFirstSequenceHeaderGivesTheSizeFfprobeReads) {
    QUORVEL_REQUIRE_TOOL("ffprobe")
    ASSERT_TRUE(testmux::sampleStreamsPresent()) << "the build made no sample streams";
    const struct {
        testmux::Codec codec;
        StreamType type;
    } cases[] = {{testmux::Codec::Mpeg2, StreamType::Mpeg2Video},
                 {testmux::Codec::H264, StreamType::H264Video}};
    for (const auto& c : cases) {
        const fs::path file = testmux::sampleStreamFolder() / testmux::codecFile(c.codec).file;
        if (!fs::exists(file)) {
            continue; // ffmpeg without an H.264 encoder
        }
        SCOPED_TRACE(file.filename().string());
        const test::ToolRun probe =
            test::runTool({"ffprobe", "-v", "error", "-show_entries", "stream=width,height", "-of",
                           "csv=p=0", file.string()},
                          file.parent_path());
        ASSERT_EQ(probe.status, 0) << probe.err;
        const std::string text = test::readWholeFile(file);
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        const std::optional<PictureSize> size = sequencePictureSize(
            c.type, std::span(bytes).first(std::min<std::size_t>(bytes.size(), 64 * 1024)));
        ASSERT_TRUE(size);
        EXPECT_EQ(std::to_string(size->width) + "," + std::to_string(size->height),
                  sizeLine(probe.out));
        // Cut inside the header: no size yet.
        EXPECT_FALSE(sequencePictureSize(c.type, std::span(bytes).first(6)));
    }
}

TEST(PictureSize, AnMpeg2SequenceHeaderAfterOtherBytes) {
    // horizontal_size 1280 (0x500) and vertical_size 720 (0x2D0), twelve bits each.
    const std::vector<std::uint8_t> bytes{0x47, 0x00, 0x00, 0x01, 0x00, 0x12, 0x00,
                                          0x00, 0x01, 0xB3, 0x50, 0x02, 0xD0, 0x33};
    EXPECT_EQ(sequencePictureSize(StreamType::Mpeg2Video, bytes), (PictureSize{1280, 720}));
    EXPECT_FALSE(sequencePictureSize(StreamType::Mpeg2Video, std::span(bytes).first(12)));
    EXPECT_FALSE(sequencePictureSize(StreamType::Vc1Video, bytes));
}

} // namespace
} // namespace quorvel
