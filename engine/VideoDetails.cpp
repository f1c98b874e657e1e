// The video parsers: MPEG-2 sequence header and extension, H.264 sequence parameter set with
// its VUI, VC-1 advanced sequence header and entry point.
#include "engine/BitReader.h"
#include "engine/StreamDetails.h"
#include "engine/UnitStarts.h"

#include <array>
#include <string_view>

namespace quorvel {

namespace {

// Where a unit that starts at `at` (after its start code) ends: the next start code's prefix,
// or, when none follows yet, the end of the bytes. Zero bytes at its end are never its own
// (every unit ends in a stop bit): they are stuffing, or the start of a start code that the
// next bytes finish, so a unit reads the same however its stream is cut.
struct UnitSpan {
    std::span<const std::uint8_t> bytes;
    bool whole = false; // a start code follows it
};
UnitSpan unitAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    const std::optional<std::size_t> next = afterStartCode(bytes, at);
    std::span<const std::uint8_t> unit =
        next ? bytes.subspan(at, *next - 3 - at) : bytes.subspan(std::min(at, bytes.size()));
    while (!unit.empty() && unit.back() == 0) {
        unit = unit.first(unit.size() - 1);
    }
    return {unit, next.has_value()};
}

// The offset of the byte after the first start code whose code byte `opens`.
template <typename Opens>
std::optional<std::size_t> findUnit(std::span<const std::uint8_t> bytes, Opens&& opens) {
    for (std::optional<std::size_t> at = afterStartCode(bytes, 0); at;
         at = afterStartCode(bytes, *at)) {
        if (*at < bytes.size() && opens(bytes[*at])) {
            return at;
        }
    }
    return std::nullopt;
}

// ---- MPEG-2 ----

// frame_rate_code 1-8; 0 and 9-15 are forbidden or reserved.
constexpr std::array<Ratio, 9> kMpegFrameRates{{{0, 1},
                                                {24000, 1001},
                                                {24, 1},
                                                {25, 1},
                                                {30000, 1001},
                                                {30, 1},
                                                {50, 1},
                                                {60000, 1001},
                                                {60, 1}}};

// profile_and_level_indication's profile (3 bits) and level (4 bits) without the escape
// bit; empty where the code is reserved.
constexpr std::array<std::string_view, 8> kMpeg2Profiles{
    "", "High", "Spatially Scalable", "SNR Scalable", "Main", "Simple", "", ""};
constexpr std::array<std::string_view, 16> kMpeg2Levels{
    "", "", "", "", "High", "", "High 1440", "", "Main", "", "Low", "", "", "", "", ""};

std::optional<std::string> nameOf(std::span<const std::string_view> names, unsigned code) {
    if (code >= names.size() || names[code].empty()) {
        return std::nullopt;
    }
    return std::string(names[code]);
}

// profile_and_level_indication with its escape bit set: the 4:2:2 and multi-view profiles.
void mpeg2EscapedProfile(unsigned indication, StreamDetails& d) {
    switch (indication) {
    case 0x82:
        d.profile = "4:2:2";
        d.level = "High";
        break;
    case 0x85:
        d.profile = "4:2:2";
        d.level = "Main";
        break;
    case 0x8A:
    case 0x8B:
    case 0x8D:
    case 0x8E:
        d.profile = "Multi-view";
        break;
    default:
        break;
    }
}

void mpeg2Details(std::span<const std::uint8_t> bytes, std::size_t at, ParsedDetails& parsed) {
    StreamDetails& d = parsed.details;
    BitReader in(bytes.subspan(at + 1));
    const std::uint32_t width = in.bits(12);
    const std::uint32_t height = in.bits(12);
    if (in.over) {
        return;
    }
    const std::uint32_t aspect = in.bits(4);
    const std::uint32_t rateCode = in.bits(4);
    in.skip(30); // bit_rate_value, marker, vbv_buffer_size_value, constrained_parameters_flag
    if (in.over) {
        d.width = static_cast<int>(width);
        d.height = static_cast<int>(height);
        return;
    }
    if (in.flag()) {
        in.skip(64 * 8); // intra_quantiser_matrix
    }
    if (in.flag()) {
        in.skip(64 * 8); // non_intra_quantiser_matrix
    }
    const std::size_t end = at + 1 + (in.position() + 7) / 8;
    // Whether an extension follows decides MPEG-1 or MPEG-2, so the header counts only once
    // the next start code and the extension after it are at hand.
    const std::optional<std::size_t> next = in.over ? std::nullopt : afterStartCode(bytes, end);
    bool extension = false;
    std::uint32_t widthExtension = 0;
    std::uint32_t heightExtension = 0;
    Ratio rateScale{1, 1};
    if (next && *next + 1 < bytes.size() && bytes[*next] == 0xB5 && (bytes[*next + 1] >> 4) == 1) {
        BitReader ext(bytes.subspan(*next + 1));
        ext.bits(4);
        const std::uint32_t indication = ext.bits(8);
        const bool progressive = ext.flag();
        ext.bits(2); // chroma_format
        widthExtension = ext.bits(2);
        heightExtension = ext.bits(2);
        ext.skip(22); // bit_rate_extension, marker, vbv_buffer_size_extension, low_delay
        const std::uint32_t rateN = ext.bits(2);
        const std::uint32_t rateD = ext.bits(5);
        if (!ext.over) {
            extension = true;
            d.scan = progressive ? ScanType::Progressive : ScanType::Interlaced;
            if ((indication & 0x80) != 0) {
                mpeg2EscapedProfile(indication, d);
            } else {
                d.profile = nameOf(kMpeg2Profiles, indication >> 4 & 7);
                d.level = nameOf(kMpeg2Levels, indication & 0x0F);
            }
            rateScale = {rateN + 1, rateD + 1};
            parsed.complete = true;
        }
    } else if (next && *next < bytes.size() && bytes[*next] != 0xB5) {
        parsed.complete = true; // no extension: MPEG-1
        d.codec = "MPEG-1";
        d.scan = ScanType::Progressive;
    }
    d.width = static_cast<int>(widthExtension << 12 | width);
    d.height = static_cast<int>(heightExtension << 12 | height);
    if (rateCode >= 1 && rateCode < kMpegFrameRates.size()) {
        const Ratio base = kMpegFrameRates[rateCode];
        d.frameRate = reducedRatio(base.num * rateScale.num, base.den * rateScale.den);
    }
    // aspect_ratio_information: 1 square samples; in MPEG-2, 2-4 the display's aspect ratio
    // (MPEG-1's codes are sample shapes, left out).
    if (aspect == 1 && *d.width > 0 && *d.height > 0) {
        d.displayAspect = reducedRatio(*d.width, *d.height);
    } else if (extension && aspect >= 2 && aspect <= 4) {
        constexpr std::array<Ratio, 3> kAspects{{{4, 3}, {16, 9}, {221, 100}}};
        d.displayAspect = kAspects[aspect - 2];
    }
}

// ---- H.264 ----

void skipScalingList(BitReader& in, int size) {
    int last = 8;
    int next = 8;
    for (int j = 0; j < size && !in.over; ++j) {
        if (next != 0) {
            // delta_scale is -128 to 127 in a sound stream; a damaged one may give any 32-bit
            // code, whose sum must not overflow.
            next = static_cast<int>((last + std::int64_t{in.se()} + 256) % 256);
        }
        last = next == 0 ? last : next;
    }
}

std::string h264Profile(std::uint32_t profile, std::uint32_t constraints) {
    switch (profile) {
    case 66:
        return (constraints & 0x40) != 0 ? "Constrained Baseline" : "Baseline";
    case 77:
        return "Main";
    case 88:
        return "Extended";
    case 100:
        return "High";
    case 110:
        return "High 10";
    case 122:
        return "High 4:2:2";
    case 244:
        return "High 4:4:4 Predictive";
    case 44:
        return "CAVLC 4:4:4";
    default:
        return std::to_string(profile);
    }
}

constexpr std::array<Ratio, 17> kH264SampleAspects{{{0, 1},
                                                    {1, 1},
                                                    {12, 11},
                                                    {10, 11},
                                                    {16, 11},
                                                    {40, 33},
                                                    {24, 11},
                                                    {20, 11},
                                                    {32, 11},
                                                    {80, 33},
                                                    {18, 11},
                                                    {15, 11},
                                                    {64, 33},
                                                    {160, 99},
                                                    {4, 3},
                                                    {3, 2},
                                                    {2, 1}}};

bool hasChromaFields(std::uint32_t profile) {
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
        return true;
    default:
        return false;
    }
}

// The fields of a sequence parameter set, its NAL header byte taken off and its emulation
// prevention bytes out. Each group of fields is kept only when it was read whole.
void spsDetails(BitReader in, StreamDetails& d) {
    const std::uint32_t profile = in.bits(8);
    const std::uint32_t constraints = in.bits(8);
    const std::uint32_t level = in.bits(8);
    if (in.over) {
        return;
    }
    d.profile = h264Profile(profile, constraints);
    if (level == 9 || (level == 11 && (constraints & 0x10) != 0 && profile <= 88)) {
        d.level = "1b";
    } else {
        d.level = std::to_string(level / 10) + "." + std::to_string(level % 10);
    }
    in.ue(); // seq_parameter_set_id
    std::uint32_t chromaFormat = 1;
    bool separatePlanes = false;
    if (hasChromaFields(profile)) {
        chromaFormat = in.ue();
        if (chromaFormat == 3) {
            separatePlanes = in.flag();
        }
        in.ue();         // bit_depth_luma_minus8
        in.ue();         // bit_depth_chroma_minus8
        in.bits(1);      // qpprime_y_zero_transform_bypass_flag
        if (in.flag()) { // seq_scaling_matrix_present_flag
            for (int i = 0; i < (chromaFormat != 3 ? 8 : 12); ++i) {
                if (in.flag()) {
                    skipScalingList(in, i < 6 ? 16 : 64);
                }
            }
        }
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
    std::array<std::uint32_t, 4> crop{};
    if (in.flag()) {
        for (std::uint32_t& side : crop) {
            side = in.ue();
        }
    }
    if (in.over || widthMbs > 1024 || heightUnits > 1024) {
        return;
    }
    // Cropping counts in chroma samples: two luma columns (and rows, in 4:2:0) each.
    const std::uint32_t arrayType = separatePlanes ? 0 : chromaFormat;
    const std::int64_t cropX = arrayType == 1 || arrayType == 2 ? 2 : 1;
    const std::int64_t cropY = (arrayType == 1 ? 2 : 1) * (2 - std::int64_t{frameMbsOnly});
    const std::int64_t width =
        std::int64_t{widthMbs} * 16 - cropX * (crop[0] + std::int64_t{crop[1]});
    const std::int64_t height = std::int64_t{heightUnits} * 16 * (2 - std::int64_t{frameMbsOnly}) -
                                cropY * (crop[2] + std::int64_t{crop[3]});
    if (width <= 0 || height <= 0) {
        return;
    }
    d.width = static_cast<int>(width);
    d.height = static_cast<int>(height);
    d.scan = frameMbsOnly != 0 ? ScanType::Progressive : ScanType::Interlaced;
    if (!in.flag()) { // vui_parameters_present_flag
        return;
    }
    std::optional<Ratio> sampleAspect;
    if (in.flag()) { // aspect_ratio_info_present_flag
        const std::uint32_t idc = in.bits(8);
        if (idc == 255) {
            const std::uint32_t w = in.bits(16);
            const std::uint32_t h = in.bits(16);
            if (w > 0 && h > 0) {
                sampleAspect = Ratio{w, h};
            }
        } else if (idc >= 1 && idc < kH264SampleAspects.size()) {
            sampleAspect = kH264SampleAspects[idc];
        }
    }
    if (in.over) {
        return;
    }
    if (sampleAspect) {
        d.displayAspect = reducedRatio(width * sampleAspect->num, height * sampleAspect->den);
    }
    if (in.flag()) { // overscan_info_present_flag
        in.bits(1);
    }
    if (in.flag()) { // video_signal_type_present_flag
        in.bits(4);
        if (in.flag()) {
            in.bits(24);
        }
    }
    if (in.flag()) { // chroma_loc_info_present_flag
        in.ue();
        in.ue();
    }
    if (in.flag()) { // timing_info_present_flag
        const std::uint32_t unitsInTick = in.bits(32);
        const std::uint32_t timeScale = in.bits(32);
        // A frame lasts two ticks: the field rate is the clock's.
        if (!in.over && unitsInTick > 0 && timeScale > 0) {
            d.frameRate = reducedRatio(timeScale, std::int64_t{unitsInTick} * 2);
        }
    }
}

void h264Details(std::span<const std::uint8_t> bytes, std::size_t at, ParsedDetails& parsed) {
    const UnitSpan unit = unitAt(bytes, at + 1);
    const std::vector<std::uint8_t> payload = unescapedUnit(unit.bytes);
    spsDetails(BitReader(payload), parsed.details);
    parsed.complete = unit.whole;
}

// ---- VC-1 ----

// FRAMERATENR 1-7 and FRAMERATEDR 1-2 of the sequence header's display extension.
constexpr std::array<int, 7> kVc1RateNumerators{24, 25, 30, 50, 60, 48, 72};

// ASPECT_RATIO 1-13: the first entries of H.264's aspect_ratio_idc table, the same ratios.
constexpr std::size_t kVc1SampleAspects = 14;

void vc1Details(std::span<const std::uint8_t> bytes, std::size_t at, ParsedDetails& parsed) {
    StreamDetails& d = parsed.details;
    const UnitSpan sequence = unitAt(bytes, at + 1);
    const std::vector<std::uint8_t> header = unescapedUnit(sequence.bytes);
    BitReader in(header);
    const std::uint32_t profile = in.bits(2);
    if (in.over) {
        return;
    }
    if (profile != 3) {
        // Simple and main profile have no sequence header of this form.
        parsed.complete = true;
        return;
    }
    d.profile = "Advanced";
    const std::uint32_t level = in.bits(3);
    in.skip(11); // COLORDIFF_FORMAT, FRMRTQ_POSTPROC, BITRTQ_POSTPROC, POSTPROCFLAG
    const std::uint32_t maxWidth = in.bits(12);
    const std::uint32_t maxHeight = in.bits(12);
    in.bits(1); // PULLDOWN
    const bool interlace = in.flag();
    in.skip(4); // TFCNTRFLAG, FINTERPFLAG, reserved, PSF
    const bool displayExtension = in.flag();
    if (in.over) {
        return;
    }
    d.level = std::to_string(level);
    int width = static_cast<int>(maxWidth + 1) * 2;
    int height = static_cast<int>(maxHeight + 1) * 2;
    d.scan = interlace ? ScanType::Interlaced : ScanType::Progressive;
    std::optional<Ratio> sampleAspect;
    std::optional<Ratio> displaySize;
    if (displayExtension) {
        const std::uint32_t displayWidth = in.bits(14) + 1;
        const std::uint32_t displayHeight = in.bits(14) + 1;
        displaySize = Ratio{displayWidth, displayHeight};
        if (in.flag()) { // ASPECT_RATIO_FLAG
            const std::uint32_t aspect = in.bits(4);
            if (aspect == 15) {
                const std::uint32_t w = in.bits(8) + 1;
                const std::uint32_t h = in.bits(8) + 1;
                sampleAspect = Ratio{w, h};
            } else if (aspect >= 1 && aspect < kVc1SampleAspects) {
                sampleAspect = kH264SampleAspects[aspect];
            }
        }
        if (in.flag()) {      // FRAMERATE_FLAG
            if (!in.flag()) { // FRAMERATEIND: 0 numerator and denominator codes
                const std::uint32_t nr = in.bits(8);
                const std::uint32_t dr = in.bits(4);
                if (!in.over && nr >= 1 && nr <= kVc1RateNumerators.size() && dr >= 1 && dr <= 2) {
                    d.frameRate = reducedRatio(std::int64_t{kVc1RateNumerators[nr - 1]} * 1000,
                                               dr == 1 ? 1000 : 1001);
                }
            } else {
                const std::uint32_t exp = in.bits(16); // in 1/32 frames per second, less one
                if (!in.over) {
                    d.frameRate = reducedRatio(std::int64_t{exp} + 1, 32);
                }
            }
        }
        if (in.flag()) { // COLOR_FORMAT_FLAG
            in.bits(24);
        }
    }
    int leakyBuckets = 0;
    if (in.flag()) { // HRD_PARAM_FLAG
        leakyBuckets = static_cast<int>(in.bits(5));
        in.bits(8); // BIT_RATE_EXPONENT, BUFFER_SIZE_EXPONENT
        in.skip(static_cast<std::size_t>(leakyBuckets) * 32);
    }
    if (in.over) {
        // A header cut short: the picture size stands, the rest is left out. More bytes may
        // still bring it whole.
        d.width = width;
        d.height = height;
        parsed.complete = sequence.whole;
        return;
    }
    // The entry point that follows may code a smaller picture than the sequence's largest.
    bool entryRead = false;
    if (const std::optional<std::size_t> entry =
            findUnit(bytes.subspan(at), [](std::uint8_t code) { return code == 0x0E; })) {
        const UnitSpan entryUnit = unitAt(bytes.subspan(at), *entry + 1);
        const std::vector<std::uint8_t> entryBytes = unescapedUnit(entryUnit.bytes);
        BitReader point(entryBytes);
        point.bits(13);                                         // BROKEN_LINK .. QUANTIZER
        point.skip(static_cast<std::size_t>(leakyBuckets) * 8); // HRD_FULLNESS
        if (point.flag()) {                                     // CODED_SIZE_FLAG
            const std::uint32_t codedWidth = point.bits(12);
            const std::uint32_t codedHeight = point.bits(12);
            if (!point.over) {
                width = static_cast<int>(codedWidth + 1) * 2;
                height = static_cast<int>(codedHeight + 1) * 2;
            }
        }
        // A damaged entry point leaves the sequence's size; a cut one waits for its rest.
        entryRead = !point.over || entryUnit.whole;
    }
    d.width = width;
    d.height = height;
    if (sampleAspect) {
        d.displayAspect = reducedRatio(std::int64_t{width} * sampleAspect->num,
                                       std::int64_t{height} * sampleAspect->den);
    } else if (displaySize) {
        d.displayAspect = reducedRatio(displaySize->num, displaySize->den);
    }
    parsed.complete = entryRead;
}

// Each video type's codec and the reader of the unit its details are read from (the one a
// decoder begins at: opensSequence), given the offset of the byte after its start code.
struct VideoParser {
    StreamType type;
    const char* codec;
    void (*read)(std::span<const std::uint8_t> bytes, std::size_t at, ParsedDetails& parsed);
};
constexpr std::array<VideoParser, 3> kVideoParsers{{
    {StreamType::Mpeg2Video, "MPEG-2", mpeg2Details}, // sequence header
    {StreamType::H264Video, "H.264", h264Details},    // sequence parameter set
    {StreamType::Vc1Video, "VC-1", vc1Details},       // sequence header
}};

} // namespace

ParsedDetails readVideoDetails(StreamType type, std::span<const std::uint8_t> bytes) {
    for (const VideoParser& parser : kVideoParsers) {
        if (parser.type == type) {
            ParsedDetails parsed;
            parsed.details.codec = parser.codec;
            const auto opens = [type](std::uint8_t code) { return opensSequence(type, code); };
            if (const std::optional<std::size_t> at = findUnit(bytes, opens)) {
                parser.read(bytes, *at, parsed);
            }
            return parsed;
        }
    }
    return {};
}

} // namespace quorvel
