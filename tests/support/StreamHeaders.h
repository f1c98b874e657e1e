// Stream headers laid out field by field from the standards' tables: for the parsers' table
// tests, and for the streams no encoder here makes (VC-1, E-AC-3 with a dependent substream),
// whose bytes ffprobe is then asked to read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

namespace quorvel::testmux {

// Fields written most significant bit first, as the headers lay them out.
class BitWriter {
public:
    BitWriter& put(std::uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ % 8 == 0) {
                bytes.push_back(0);
            }
            if ((value >> i & 1u) != 0) {
                bytes.back() = static_cast<std::uint8_t>(bytes.back() | (0x80u >> (used_ % 8)));
            }
            ++used_;
        }
        return *this;
    }
    // Exp-Golomb, as H.264 writes its numbers.
    BitWriter& ue(std::uint32_t value) {
        const std::uint64_t code = std::uint64_t{value} + 1;
        int length = 0;
        while ((code >> length) > 1) {
            ++length;
        }
        put(0, length);
        return put(code, length + 1);
    }
    BitWriter& bytesOf(std::initializer_list<std::uint8_t> list) {
        for (std::uint8_t b : list) {
            put(b, 8);
        }
        return *this;
    }
    // To the next byte boundary with zeros.
    BitWriter& align() {
        used_ = bytes.size() * 8;
        return *this;
    }
    std::vector<std::uint8_t> bytes;

private:
    std::size_t used_ = 0;
};

// SMPTE 421M advanced profile. Fields left empty are not sent (their flag is 0).
struct Vc1Fields {
    int codedWidth = 1920;
    int codedHeight = 1080;
    bool pulldown = false; // PULLDOWN: each picture says which field comes first
    bool interlace = false;
    std::optional<std::pair<int, int>> displaySize; // DISPLAY_HORIZ/VERT_SIZE; else the coded
    std::optional<int> aspect;                      // ASPECT_RATIO code
    std::optional<std::pair<int, int>> aspectSize;  // ASPECT_HORIZ/VERT_SIZE (code 15)
    std::optional<std::pair<int, int>> rateCodes;   // FRAMERATENR, FRAMERATEDR
    std::optional<int> rateExponent;                // FRAMERATEEXP: (value + 1) / 32 a second
    int leakyBuckets = 1;
    std::optional<std::pair<int, int>> entrySize; // CODED_WIDTH/HEIGHT in the entry point
};

// A sequence header (with display extension and HRD parameters), the entry point after it,
// and a frame (vc1Frame).
std::vector<std::uint8_t> vc1Headers(const Vc1Fields& fields);

// A frame's start code and the opening of its picture header: an I picture, coded as a
// frame-interlaced one in an interlaced sequence, its top field first.
std::vector<std::uint8_t> vc1Frame(const Vc1Fields& fields);

// ATSC A/52 Annex E.
struct Eac3Header {
    int streamType = 0; // 0 independent, 1 dependent
    int substream = 0;
    std::size_t bytes = 2560;
    int fscod = 0;
    int blocksCode = 3; // 6 blocks; fscod2 where fscod is 3
    int acmod = 7;
    bool lfe = true;
    std::optional<std::uint16_t> chanmap;
};

// A whole frame that a decoder reads without error: the header, silent audio blocks (each
// channel's exponents sent once, flat, and no mantissa bits allotted to them) and the CRC.
// Throws std::invalid_argument when the blocks do not fit in the frame's size.
std::vector<std::uint8_t> eac3Frame(const Eac3Header& header);

} // namespace quorvel::testmux
