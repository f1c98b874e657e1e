// Sequence headers read for the picture size.
#include "engine/PictureSize.h"

#include <vector>

namespace quorvel {

namespace {

// The offset of the first byte after the next 00 00 01 at or after `from`; none at the end.
std::optional<std::size_t> afterStartCode(std::span<const std::uint8_t> bytes, std::size_t from) {
    // The bound keeps all three bytes inside the span; fewer than three left ends the search.
    for (std::size_t i = from; i + 3 <= bytes.size(); ++i) {
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1) {
            return i + 3;
        }
    }
    return std::nullopt;
}

std::optional<PictureSize> mpeg2Size(std::span<const std::uint8_t> bytes) {
    for (std::optional<std::size_t> at = afterStartCode(bytes, 0); at;
         at = afterStartCode(bytes, *at)) {
        // The code byte and the three size bytes must all be present; otherwise the search goes on
        // and the caller tries again with more bytes.
        if (*at + 4 <= bytes.size() && bytes[*at] == 0xB3) {
            const std::uint8_t* size = &bytes[*at + 1];
            // Two 12-bit numbers share three bytes: 78 04 38 gives 0x780 = 1920 by 0x438 = 1080.
            return PictureSize{(size[0] << 4) | (size[1] >> 4), ((size[1] & 0x0F) << 8) | size[2]};
        }
    }
    return std::nullopt;
}

// Bits of a NAL unit's payload, its emulation prevention bytes taken out; a read past the
// end sets `over` and gives zeros.
class BitReader {
public:
    explicit BitReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    // Takes the most significant bit first. Past the end it still shifts in zeros, so callers may
    // read on and test `over` once at the end.
    std::uint32_t bits(int n) {
        std::uint32_t value = 0;
        for (int i = 0; i < n; ++i) {
            value <<= 1;
            if (position_ >= bytes_.size() * 8) {
                over = true;
                continue;
            }
            value |= (bytes_[position_ / 8] >> (7 - position_ % 8)) & 1u;
            ++position_;
        }
        return value;
    }
    // Exp-Golomb codes: more than 31 leading zeros is no value a size field can take.
    std::uint32_t ue() {
        // For the bits 00101, two zeros precede the 1, so the value is 4 - 1 plus the next two
        // bits, 01: 4. The cap at 31 also keeps the shift below within 32 bits.
        int zeros = 0;
        while (bits(1) == 0) {
            if (over || ++zeros > 31) {
                over = true;
                return 0;
            }
        }
        return zeros == 0 ? 0 : (1u << zeros) - 1 + bits(zeros);
    }
    void se() { ue(); }

    bool over = false;

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

// The list's values are not needed, but its length depends on them: once next becomes 0, no more
// codes are read for the remaining entries.
void skipScalingList(BitReader& in, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !in.over; ++j) {
        if (next != 0) {
            const auto delta = in.ue(); // se(v): the sign is the code's low bit
            const int value = static_cast<int>((delta + 1) / 2);
            // Code 1 means +1 and code 2 means -1, so a first code of 2 turns 8 into 7. Adding 256
            // before the remainder brings small negative sums back into range.
            next = (last + ((delta & 1) != 0 ? value : -value) + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

std::optional<PictureSize> spsSize(BitReader in) {
    const std::uint32_t profile = in.bits(8);
    in.bits(16); // constraint flags, level
    in.ue();     // seq_parameter_set_id
    std::uint32_t chromaFormat = 1;
    bool separatePlanes = false;
    // Only these profiles carry the chroma and scaling fields. Reading them for another profile,
    // or missing them here, would shift every later field.
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        chromaFormat = in.ue();
        if (chromaFormat == 3) {
            separatePlanes = in.bits(1) != 0;
        }
        in.ue();               // bit_depth_luma_minus8
        in.ue();               // bit_depth_chroma_minus8
        in.bits(1);            // qpprime_y_zero_transform_bypass_flag
        if (in.bits(1) != 0) { // seq_scaling_matrix_present_flag
            for (int i = 0; i < (chromaFormat != 3 ? 8 : 12); ++i) {
                if (in.bits(1) != 0) {
                    skipScalingList(in, i < 6 ? 16 : 64);
                }
            }
        }
        break;
    default:
        break;
    }
    in.ue(); // log2_max_frame_num_minus4
    const std::uint32_t pocType = in.ue();
    if (pocType == 0) {
        in.ue();
    } else if (pocType == 1) {
        in.bits(1);
        in.se();
        in.se();
        const std::uint32_t cycle = in.ue();
        // The count comes from the stream and may be huge; testing `over` stops the loop when the
        // data runs out.
        for (std::uint32_t i = 0; i < cycle && !in.over; ++i) {
            in.se();
        }
    }
    in.ue();    // max_num_ref_frames
    in.bits(1); // gaps_in_frame_num_value_allowed_flag
    const std::uint32_t widthMbs = in.ue() + 1;
    const std::uint32_t heightUnits = in.ue() + 1;
    const std::uint32_t frameMbsOnly = in.bits(1);
    if (frameMbsOnly == 0) {
        in.bits(1); // mb_adaptive_frame_field_flag
    }
    in.bits(1); // direct_8x8_inference_flag
    std::uint32_t crop[4] = {0, 0, 0, 0};
    if (in.bits(1) != 0) {
        for (std::uint32_t& side : crop) {
            side = in.ue();
        }
    }
    // Every read above is judged here at once. 512 macroblocks of 16 make 8192 pixels.
    if (in.over || widthMbs > 512 || heightUnits > 512) {
        return std::nullopt;
    }
    // Cropping counts in chroma samples: two luma columns (and rows, in 4:2:0) each.
    const std::uint32_t arrayType = separatePlanes ? 0 : chromaFormat;
    const std::uint32_t cropX = arrayType == 1 || arrayType == 2 ? 2 : 1;
    const std::uint32_t cropY = (arrayType == 1 ? 2 : 1) * (2 - frameMbsOnly);
    const std::int64_t width =
        std::int64_t{widthMbs} * 16 - std::int64_t{cropX} * (crop[0] + crop[1]);
    // Without frameMbsOnly a height unit covers two macroblock rows. 68 units give 1088 rows, and
    // a bottom crop of 4 at 2 rows each leaves 1080; as fields, 34 units and a crop of 2 at 4 rows
    // each give the same.
    const std::int64_t height = std::int64_t{heightUnits} * 16 * (2 - frameMbsOnly) -
                                std::int64_t{cropY} * (crop[2] + crop[3]);
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    return PictureSize{static_cast<int>(width), static_cast<int>(height)};
}

std::optional<PictureSize> h264Size(std::span<const std::uint8_t> bytes) {
    for (std::optional<std::size_t> at = afterStartCode(bytes, 0); at;
         at = afterStartCode(bytes, *at)) {
        // The low five bits are the unit's type, so 0x67 counts as 7, a sequence parameter set.
        if (*at >= bytes.size() || (bytes[*at] & 0x1F) != 7) {
            continue;
        }
        // The unit runs to the next start code; without one it may not be whole yet.
        const std::optional<std::size_t> next = afterStartCode(bytes, *at + 1);
        if (!next) {
            return std::nullopt;
        }
        std::vector<std::uint8_t> payload;
        int zeros = 0;
        // Stops before the three bytes of the next start code, which lie just below *next.
        for (std::size_t i = *at + 1; i + 3 < *next; ++i) {
            // A 3 after two zeros is dropped: 00 00 03 01 becomes 00 00 01. The zero count
            // restarts, as the 3 broke the run.
            if (zeros >= 2 && bytes[i] == 3) {
                zeros = 0;
                continue;
            }
            zeros = bytes[i] == 0 ? zeros + 1 : 0;
            payload.push_back(bytes[i]);
        }
        return spsSize(BitReader(std::move(payload)));
    }
    return std::nullopt;
}

} // namespace

std::optional<PictureSize> sequencePictureSize(StreamType type,
                                               std::span<const std::uint8_t> bytes) {
    switch (type) {
    case StreamType::Mpeg2Video:
        return mpeg2Size(bytes);
    case StreamType::H264Video:
        return h264Size(bytes);
    default:
        return std::nullopt;
    }
}

} // namespace quorvel
