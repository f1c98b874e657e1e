// Where a part can start: the entry points of video and the major syncs of TrueHD, the same
// answer wherever the stream is cut in two; and how many pictures a stretch holds, from start
// codes planted among bytes that hold zeros and ones but never a start code of their own.
#include "engine/UnitStarts.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <span>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

struct Stream {
    std::vector<std::uint8_t> bytes;
    std::optional<std::size_t> entry; // the first entry point's 00
    std::size_t pictures = 0;
};

// Noise of bytes 00, 01 and others, never 00 00 01, with start codes between: `codes` in
// order, each at the end of a stretch of noise.
Stream plant(const std::vector<std::uint8_t>& codes, std::uint8_t entryCode,
             std::uint8_t pictureCode, std::uint8_t mask = 0xFF) {
    std::mt19937 random(7);
    Stream stream;
    const auto noise = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t b = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 2 : random());
            const std::size_t size = stream.bytes.size();
            if (b == 1 && size >= 2 && stream.bytes[size - 1] == 0 && stream.bytes[size - 2] == 0) {
                b = 2;
            }
            stream.bytes.push_back(b);
        }
    };
    for (const std::uint8_t code : codes) {
        noise(40 + random() % 300);
        // The noise may end in a zero: a start code's 00 00 01 follows a 01-free tail.
        if (stream.bytes.back() == 0) {
            stream.bytes.back() = 3;
        }
        const std::size_t at = stream.bytes.size();
        stream.bytes.insert(stream.bytes.end(), {0x00, 0x00, 0x01, code});
        if ((code & mask) == entryCode && !stream.entry) {
            stream.entry = at;
        }
        stream.pictures += (code & mask) == pictureCode ? 1 : 0;
    }
    noise(50);
    return stream;
}

TEST(UnitStarts, EntryPointAndPictureCountAreTheSameWhereverTheStreamIsCut) {
    const struct {
        const char* name;
        StreamType type;
        Stream stream;
    } cases[] = {
        // MPEG-2: pictures (00) and slices (01) before and after the first sequence header.
        {"MPEG-2", StreamType::Mpeg2Video,
         plant({0x00, 0x01, 0x02, 0x00, 0x01, 0xB8, 0xB3, 0xB8, 0x00, 0x01, 0x00, 0xB3, 0x00}, 0xB3,
               0x00)},
        // H.264: access unit delimiters (9) and a sequence parameter set (7), any nal_ref_idc.
        {"H.264", StreamType::H264Video,
         plant({0x09, 0x41, 0x09, 0x01, 0x67, 0x68, 0x65, 0x09, 0x27, 0x09}, 0x07, 0x09, 0x1F)},
        // VC-1: frames (0D) and a sequence header (0F).
        {"VC-1", StreamType::Vc1Video,
         plant({0x0D, 0x0B, 0x0D, 0x0E, 0x0F, 0x0E, 0x0D, 0x0D}, 0x0F, 0x0D)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t>& bytes = c.stream.bytes;
        ASSERT_TRUE(c.stream.entry);
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            const std::span<const std::uint8_t> first(bytes.data(), cut);
            const std::span<const std::uint8_t> second(bytes.data() + cut, bytes.size() - cut);
            std::uint32_t history = 0;
            std::optional<std::ptrdiff_t> entry = findEntryPoint(c.type, history, first);
            if (!entry) {
                entry = findEntryPoint(c.type, history, second);
                if (entry) {
                    *entry += static_cast<std::ptrdiff_t>(cut);
                }
            }
            ASSERT_EQ(entry, static_cast<std::ptrdiff_t>(*c.stream.entry)) << "cut at " << cut;
            history = 0;
            const std::size_t pictures =
                countPictures(c.type, history, first) + countPictures(c.type, history, second);
            ASSERT_EQ(pictures, c.stream.pictures) << "cut at " << cut;
        }
    }
}

// TrueHD units of these lengths (16-bit words), after three bytes that end a unit before
// them; the ones marked open with a major sync at their byte 4 (the rest hold F8 72 6F BA at
// other places, which never count).
std::vector<std::uint8_t> trueHdUnits(const std::vector<std::pair<std::size_t, bool>>& units) {
    std::vector<std::uint8_t> bytes{0xF8, 0x72, 0x6F};
    for (const auto& [words, synced] : units) {
        const std::size_t start = bytes.size();
        bytes.push_back(static_cast<std::uint8_t>(0xA0 | (words >> 8)));
        bytes.push_back(static_cast<std::uint8_t>(words & 0xFF));
        bytes.resize(start + words * 2, 0x11);
        const std::size_t at = synced ? start + 4 : start + 5;
        bytes[at] = 0xF8;
        bytes[at + 1] = 0x72;
        bytes[at + 2] = 0x6F;
        bytes[at + 3] = 0xBA;
    }
    return bytes;
}

TEST(MajorSyncWalkTest, FindsTheFirstMajorSyncWhereverTheStreamIsCut) {
    // Units of 10, 12, 16 and 16 bytes: the first major sync opens the unit at 25, the next
    // the one at 41.
    const std::vector<std::uint8_t> bytes =
        trueHdUnits({{5, false}, {6, false}, {8, true}, {8, true}});
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        SCOPED_TRACE(cut);
        MajorSyncWalk walk;
        walk.start(3);
        const std::span<const std::uint8_t> all(bytes);
        std::optional<std::size_t> found = walk.find(all.first(cut));
        if (found) {
            EXPECT_LE(*found + 8, cut);
        } else {
            found = walk.find(all.subspan(cut));
            if (found) {
                *found += cut;
            }
        }
        // A cut inside the first 8 bytes of the unit at 25 passes it over, whole.
        const bool cutHeader = cut > 25 && cut < 33;
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(*found, cutHeader ? 41u : 25u);
        EXPECT_EQ(walk.passed(), cutHeader ? 3 : 2);
        EXPECT_FALSE(walk.lost());
    }
}

TEST(MajorSyncWalkTest, AUnitShorterThanItsHeaderEndsTheWalk) {
    std::vector<std::uint8_t> bytes = trueHdUnits({{5, false}, {8, true}});
    bytes[3] = 0xA0;
    bytes[4] = 0x01; // two bytes long
    MajorSyncWalk walk;
    walk.start(3);
    EXPECT_FALSE(walk.find(bytes).has_value());
    EXPECT_TRUE(walk.lost());
    EXPECT_FALSE(walk.find(bytes).has_value());
}

} // namespace
} // namespace quorvel
