// The audio parsers: AC-3 and E-AC-3 sync frames, the DTS core frame and the DTS-HD extension
// substream behind it, the MLP and TrueHD major sync, and the LPCM format byte.
#include "engine/BitReader.h"
#include "engine/StreamDetails.h"
#include "engine/UnitStarts.h"

#include <array>
#include <bit>
#include <vector>

namespace quorvel {

namespace {

// Speaker places as bits, a pair taking two, so that the channels of an E-AC-3 independent
// frame and of the dependent frames that extend it add up as a union.
namespace place {
constexpr std::uint32_t L = 1u << 0, C = 1u << 1, R = 1u << 2, Ls = 1u << 3, Rs = 1u << 4,
                        Lfe = 1u << 5, LcRc = 3u << 6, LrsRrs = 3u << 8, Cs = 1u << 10,
                        Ts = 1u << 11, LsdRsd = 3u << 12, LwRw = 3u << 14, LvhRvh = 3u << 16,
                        Cvh = 1u << 18, LtsRts = 3u << 19, Lfe2 = 1u << 21;
constexpr std::uint32_t kLfeBits = Lfe | Lfe2;
} // namespace place

// Whether `count` bytes from `at` on are at hand: a header is read only when it is whole.
bool atHand(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
    return at <= bytes.size() && bytes.size() - at >= count;
}

// "5.1": the full-range channels and the low-frequency ones.
std::string layoutOf(std::uint32_t places) {
    const int lfe = std::popcount(places & place::kLfeBits);
    return std::to_string(std::popcount(places & ~place::kLfeBits)) + "." + std::to_string(lfe);
}

void setChannels(StreamDetails& d, std::uint32_t places, bool dualMono = false) {
    d.channels = std::popcount(places);
    d.channelLayout = dualMono ? "1+1" : layoutOf(places);
}

// ---- AC-3 and E-AC-3 ----

// acmod: 1+1, 1/0, 2/0, 3/0, 2/1, 3/1, 2/2, 3/2 (front/surround); a single surround is the
// centre behind.
constexpr std::array<std::uint32_t, 8> kAcmodPlaces{place::L | place::R,
                                                    place::C,
                                                    place::L | place::R,
                                                    place::L | place::C | place::R,
                                                    place::L | place::R | place::Cs,
                                                    place::L | place::C | place::R | place::Cs,
                                                    place::L | place::R | place::Ls | place::Rs,
                                                    place::L | place::C | place::R | place::Ls |
                                                        place::Rs};

// chanmap, most significant bit first: the places a dependent frame's channels take.
constexpr std::array<std::uint32_t, 16> kChanmapPlaces{
    place::L,      place::C,      place::R,    place::Ls,     place::Rs,   place::LcRc,
    place::LrsRrs, place::Cs,     place::Ts,   place::LsdRsd, place::LwRw, place::LvhRvh,
    place::Cvh,    place::LtsRts, place::Lfe2, place::Lfe};

// kb/s of frmsizecod / 2.
constexpr std::array<int, 19> kAc3Rates{32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                        192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr std::array<int, 3> kAc3SampleRates{48000, 44100, 32000};
constexpr std::array<int, 3> kEac3HalfRates{24000, 22050, 16000};
constexpr std::array<int, 4> kEac3Blocks{1, 2, 3, 6};

struct Ac3Frame {
    bool valid = true;     // false for a header no frame can have
    bool enhanced = false; // E-AC-3 (bsid 11-16)
    int streamType = 0;    // E-AC-3: 0 independent, 1 dependent, 2 converted
    int substream = 0;
    std::size_t bytes = 0; // 0 when the frame size code is not valid
    std::optional<int> sampleRate;
    std::optional<std::int64_t> bitRate;
    std::uint32_t places = 0;
    bool dualMono = false;
};

// The frame whose sync word starts `at`; none when its header is not all at hand.
std::optional<Ac3Frame> ac3Frame(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (!atHand(bytes, at, 6)) {
        return std::nullopt;
    }
    BitReader in(bytes.subspan(at + 2));
    Ac3Frame frame;
    const std::uint8_t bsid = bytes[at + 5] >> 3;
    if (bsid > 16) {
        frame.valid = false;
        return frame;
    }
    frame.enhanced = bsid > 10;
    unsigned acmod = 0;
    bool lfe = false;
    if (!frame.enhanced) {
        in.bits(16); // crc1
        const std::uint32_t fscod = in.bits(2);
        const std::uint32_t frmsizecod = in.bits(6);
        in.bits(5); // bsid
        in.bits(3); // bsmod
        acmod = in.bits(3);
        if ((acmod & 1) != 0 && acmod != 1) {
            in.bits(2); // cmixlev
        }
        if ((acmod & 4) != 0) {
            in.bits(2); // surmixlev
        }
        if (acmod == 2) {
            in.bits(2); // dsurmod
        }
        lfe = in.flag();
        // bsid 9 and 10 halve and quarter the rates.
        const int shift = bsid > 8 ? bsid - 8 : 0;
        if (fscod < 3) {
            const int rate = kAc3SampleRates[fscod];
            frame.sampleRate = rate >> shift;
            if (frmsizecod < 38) {
                const int kbps = kAc3Rates[frmsizecod / 2];
                frame.bitRate = (std::int64_t{kbps} * 1000) >> shift;
                // Words of a 1536-sample frame; at 44.1 kHz an odd code adds the one that
                // the rate does not fill.
                const std::int64_t words =
                    fscod == 0   ? kbps * 2
                    : fscod == 2 ? kbps * 3
                                 : std::int64_t{kbps} * 1000 * 1536 / 44100 / 16 + (frmsizecod & 1);
                frame.bytes = static_cast<std::size_t>(words * 2);
            }
        }
    } else {
        frame.streamType = static_cast<int>(in.bits(2));
        frame.substream = static_cast<int>(in.bits(3));
        frame.bytes = (in.bits(11) + 1) * 2;
        const std::uint32_t fscod = in.bits(2);
        int blocks = 6;
        if (fscod == 3) {
            const std::uint32_t fscod2 = in.bits(2);
            if (fscod2 < 3) {
                frame.sampleRate = kEac3HalfRates[fscod2];
            }
        } else {
            blocks = kEac3Blocks[in.bits(2)];
            frame.sampleRate = kAc3SampleRates[fscod];
        }
        acmod = in.bits(3);
        lfe = in.flag();
        in.bits(5); // bsid
        in.bits(5); // dialnorm
        if (in.flag()) {
            in.bits(8); // compr
        }
        if (acmod == 0) {
            in.bits(5);
            if (in.flag()) {
                in.bits(8);
            }
        }
        if (frame.streamType == 1 && in.flag()) { // chanmape
            const std::uint32_t chanmap = in.bits(16);
            acmod = 8; // the map says where the channels go
            for (std::size_t bit = 0; bit < kChanmapPlaces.size(); ++bit) {
                if ((chanmap >> (15 - bit) & 1u) != 0) {
                    frame.places |= kChanmapPlaces[bit];
                }
            }
        }
        if (frame.sampleRate) {
            frame.bitRate =
                static_cast<std::int64_t>(frame.bytes) * 8 * *frame.sampleRate / (blocks * 256);
        }
        if (frame.streamType == 3) {
            frame.valid = false; // reserved
            return frame;
        }
    }
    if (in.over) {
        return std::nullopt;
    }
    if (acmod < 8) {
        frame.places = kAcmodPlaces[acmod] | (lfe ? place::Lfe : 0);
        frame.dualMono = acmod == 0;
    }
    return frame;
}

bool ac3SyncAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return at + 1 < bytes.size() && bigEndianAt(bytes, at, 2) == kAc3Sync;
}

// The first sync word, searched no further than a frame's greatest size into the stream.
std::optional<std::size_t> firstSync(std::span<const std::uint8_t> bytes,
                                     bool (*syncAt)(std::span<const std::uint8_t>, std::size_t),
                                     std::size_t within) {
    for (std::size_t at = 0; at < bytes.size() && at < within; ++at) {
        if (syncAt(bytes, at)) {
            return at;
        }
    }
    return std::nullopt;
}

// Details of a run of units, the first unit's kept, the first that differs noted, complete
// once kDetailsUnits are read or the frames cannot be followed any further.
class UnitRun {
public:
    // Returns whether more units are wanted.
    bool add(const StreamDetails& unit) {
        if (count_ == 0) {
            parsed.details = unit;
        } else if (!parsed.changed && !(unit == parsed.details)) {
            parsed.changed = unit;
        }
        ++count_;
        if (count_ >= kDetailsUnits) {
            parsed.complete = true;
        }
        return !parsed.complete;
    }
    // The stream cannot be followed past this point, though bytes follow.
    void lost() { parsed.complete = count_ > 0; }
    int count() const { return count_; }

    ParsedDetails parsed;

private:
    int count_ = 0;
};

StreamDetails ac3UnitDetails(const Ac3Frame& first, const std::vector<Ac3Frame>& dependents) {
    StreamDetails d;
    d.codec = first.enhanced ? "E-AC-3" : "AC-3";
    d.sampleRate = first.sampleRate;
    std::uint32_t places = first.places;
    std::optional<std::int64_t> bitRate = first.bitRate;
    for (const Ac3Frame& dependent : dependents) {
        places |= dependent.places;
        if (bitRate && dependent.bitRate) {
            *bitRate += *dependent.bitRate;
        } else {
            bitRate.reset();
        }
    }
    setChannels(d, places, first.dualMono && dependents.empty());
    d.bitRate = bitRate;
    return d;
}

ParsedDetails ac3Details(std::span<const std::uint8_t> bytes) {
    UnitRun run;
    run.parsed.details.codec = "AC-3";
    std::optional<std::size_t> at = firstSync(bytes, ac3SyncAt, 4096);
    // A unit is an independent frame of substream 0 and the dependent frames that extend it;
    // it is whole when the next one opens.
    std::optional<Ac3Frame> unit;
    std::vector<Ac3Frame> dependents;
    const auto close = [&] { return run.add(ac3UnitDetails(*unit, dependents)); };
    while (at) {
        const std::optional<Ac3Frame> frame = ac3Frame(bytes, *at);
        if (!frame) {
            break; // its header is still to come
        }
        const bool damaged = !ac3SyncAt(bytes, *at) || !frame->valid;
        if (!damaged && frame->streamType != 1 && frame->substream == 0) {
            if (unit && !close()) {
                return run.parsed;
            }
            unit = frame;
            dependents.clear();
        } else if (!damaged && unit && frame->streamType == 1 && frame->substream == 0) {
            dependents.push_back(*frame);
        }
        if (damaged || frame->bytes == 0) {
            // No frame where the last one's size points, or one that gives no size: the
            // units read so far are all there is.
            if (unit) {
                close();
            }
            run.lost();
            return run.parsed;
        }
        *at += frame->bytes;
    }
    // The bytes end inside the stream: the open unit shows what it holds so far.
    if (run.count() == 0 && unit) {
        run.parsed.details = ac3UnitDetails(*unit, dependents);
    }
    return run.parsed;
}

// ---- DTS ----

std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return bigEndianAt(bytes, at, 4);
}

bool dtsSyncAt(std::span<const std::uint8_t> bytes, std::size_t at) {
    return at + 4 <= bytes.size() && u32At(bytes, at) == kDtsCoreSync;
}

// AMODE 0-15: the channels of each arrangement; 1 is two mono channels.
constexpr std::array<int, 16> kDtsChannels{1, 2, 2, 2, 2, 3, 3, 4, 4, 5, 6, 6, 6, 7, 8, 8};
// SFREQ: 0 where the code is invalid.
constexpr std::array<int, 16> kDtsSampleRates{0,     8000, 16000, 32000, 0,     0,     11025, 22050,
                                              44100, 0,    0,     12000, 24000, 48000, 0,     0};
// RATE, in bits per second; 29-31 (open, variable, lossless) state none.
constexpr std::array<std::int64_t, 29> kDtsBitRates{
    32000,   56000,   64000,   96000,   112000,  128000,  192000,  224000,  256000,  320000,
    384000,  448000,  512000,  576000,  640000,  768000,  960000,  1024000, 1152000, 1280000,
    1344000, 1408000, 1411200, 1472000, 1536000, 1920000, 2048000, 3072000, 3840000};

struct DtsCore {
    bool valid = true;
    std::size_t bytes = 0;
    StreamDetails details;
};

std::optional<DtsCore> dtsCore(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (!atHand(bytes, at, 11)) {
        return std::nullopt;
    }
    BitReader in(bytes.subspan(at + 4));
    in.skip(14); // FTYPE, SHORT, CPF, NBLKS
    const std::uint32_t fsize = in.bits(14);
    const std::uint32_t amode = in.bits(6);
    const std::uint32_t sfreq = in.bits(4);
    const std::uint32_t rate = in.bits(5);
    in.bits(5); // MIX, DYNF, TIMEF, AUXF, HDCD
    const std::uint32_t extensionId = in.bits(3);
    const bool extension = in.flag();
    in.bits(1); // ASPF
    const std::uint32_t lff = in.bits(2);
    if (in.over) {
        return std::nullopt;
    }
    DtsCore core;
    if (fsize < 95) {
        core.valid = false; // smaller than any frame
        return core;
    }
    core.bytes = fsize + 1;
    StreamDetails& d = core.details;
    d.codec = "DTS";
    d.profile = !extension         ? "DTS"
                : extensionId == 0 ? "DTS-ES"
                : extensionId == 2 ? "DTS 96/24"
                                   : "DTS";
    if (amode < kDtsChannels.size() && lff != 3) {
        const int lfe = lff != 0 ? 1 : 0;
        d.channels = kDtsChannels[amode] + lfe;
        d.channelLayout =
            amode == 1 ? "1+1" : std::to_string(kDtsChannels[amode]) + "." + std::to_string(lfe);
    }
    if (kDtsSampleRates[sfreq] != 0) {
        d.sampleRate = kDtsSampleRates[sfreq];
    }
    if (rate < kDtsBitRates.size()) {
        d.bitRate = kDtsBitRates[rate];
    }
    return core;
}

// The extension substream at `at`: its size, and the kind of audio its assets hold, told by
// the sync words of the components it carries. None while its header is not at hand; a
// size of 0 for a header that cannot be read.
struct DtsSubstream {
    std::size_t bytes = 0;
    std::string profile;
};
std::optional<DtsSubstream> dtsSubstream(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (!atHand(bytes, at, 9)) {
        return std::nullopt;
    }
    BitReader in(bytes.subspan(at + 4));
    in.bits(8); // UserDefinedBits
    in.bits(2); // nExtSSIndex
    const bool wide = in.flag();
    const std::uint32_t headerBytes = in.bits(wide ? 12 : 8) + 1;
    const std::uint32_t frameBytes = in.bits(wide ? 20 : 16) + 1;
    if (in.over) {
        return std::nullopt;
    }
    DtsSubstream substream;
    if (frameBytes < headerBytes || headerBytes < 9) {
        return substream;
    }
    if (bytes.size() - at < frameBytes) {
        return std::nullopt; // its components are not all at hand yet
    }
    substream.bytes = frameBytes;
    bool lossless = false;
    bool highResolution = false;
    bool lowRate = false;
    for (std::size_t i = at + headerBytes; i + 4 <= at + frameBytes; ++i) {
        switch (u32At(bytes, i)) {
        case 0x41A29547: // XLL
            lossless = true;
            break;
        case 0x655E315E: // XBR
        case 0x1D95F262: // X96
            highResolution = true;
            break;
        case 0x0A801921: // LBR
            lowRate = true;
            break;
        default:
            break;
        }
    }
    substream.profile = lossless         ? "DTS-HD MA"
                        : highResolution ? "DTS-HD HRA"
                        : lowRate        ? "DTS Express"
                                         : "DTS-HD";
    return substream;
}

ParsedDetails dtsDetails(std::span<const std::uint8_t> bytes) {
    UnitRun run;
    run.parsed.details.codec = "DTS";
    std::optional<std::size_t> at = firstSync(bytes, dtsSyncAt, 65536);
    // A unit is a core frame and the extension substream right behind it, if one is.
    while (at) {
        const std::optional<DtsCore> core = dtsCore(bytes, *at);
        if (!core) {
            break;
        }
        if (!dtsSyncAt(bytes, *at) || !core->valid) {
            run.lost();
            break;
        }
        std::size_t next = *at + core->bytes;
        StreamDetails unit = core->details;
        // Whether an extension substream follows decides the unit's kind, so the unit
        // counts once what follows the core is at hand.
        std::optional<DtsSubstream> substream;
        if (bytes.size() >= next + 4 && u32At(bytes, next) == kDtsSubstreamSync) {
            substream = dtsSubstream(bytes, next);
            if (substream && substream->bytes == 0) {
                run.add(unit);
                run.lost();
                break;
            }
        }
        if (bytes.size() < next + 4 || (!substream && u32At(bytes, next) == kDtsSubstreamSync)) {
            if (run.count() == 0) {
                run.parsed.details = unit;
            }
            break;
        }
        if (substream) {
            unit.profile = substream->profile;
            next += substream->bytes;
        }
        if (!run.add(unit)) {
            break;
        }
        at = next;
    }
    return run.parsed;
}

// ---- MLP and TrueHD ----

// TrueHD's channel assignment bits, from the lowest: L/R, C, LFE, Ls/Rs, Lvh/Rvh, Lc/Rc,
// Lrs/Rrs, Cs, Ts, Lsd/Rsd, Lw/Rw, Cvh, LFE2.
constexpr std::array<std::uint32_t, 13> kTrueHdPlaces{
    place::L | place::R, place::C,  place::Lfe, place::Ls | place::Rs, place::LvhRvh, place::LcRc,
    place::LrsRrs,       place::Cs, place::Ts,  place::LsdRsd,         place::LwRw,   place::Cvh,
    place::Lfe2};

// MLP's channel arrangements 0-20: channels and whether one of them is the LFE.
struct MlpArrangement {
    int channels;
    bool lfe;
};
constexpr std::array<MlpArrangement, 21> kMlpArrangements{
    {{1, false}, {2, false}, {3, false}, {4, false}, {3, true}, {4, true}, {5, true},
     {3, false}, {4, false}, {5, false}, {4, true},  {5, true}, {6, true}, {4, false},
     {5, false}, {4, true},  {5, true},  {6, true},  {5, true}, {5, true}, {6, true}}};

std::optional<int> mlpRate(std::uint32_t code) {
    if (code == 0xF || (code & 7) > 2) {
        return std::nullopt;
    }
    return ((code & 8) != 0 ? 44100 : 48000) << (code & 7);
}

std::optional<int> mlpBits(std::uint32_t code) {
    if (code > 2) {
        return std::nullopt;
    }
    return 16 + 4 * static_cast<int>(code);
}

// The details of a major sync at `at` (its access unit's first byte); none while its fields
// are not at hand.
std::optional<StreamDetails> majorSync(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (!atHand(bytes, at, 12)) {
        return std::nullopt;
    }
    const std::uint32_t sync = u32At(bytes, at + 4);
    BitReader in(bytes.subspan(at + 8));
    StreamDetails d;
    if (sync == kTrueHdSync) {
        d.codec = "TrueHD";
        d.sampleRate = mlpRate(in.bits(4));
        in.bits(8); // reserved and the two channel modifiers
        const std::uint32_t six = in.bits(5);
        in.bits(2);
        const std::uint32_t eight = in.bits(13);
        // The eight-channel presentation where there is one, else the six-channel one.
        const std::uint32_t assignment = eight != 0 ? eight : six;
        std::uint32_t places = 0;
        for (std::size_t bit = 0; bit < kTrueHdPlaces.size(); ++bit) {
            if ((assignment >> bit & 1u) != 0) {
                places |= kTrueHdPlaces[bit];
            }
        }
        if (places != 0) {
            setChannels(d, places);
        }
    } else {
        d.codec = "MLP";
        d.bitsPerSample = mlpBits(in.bits(4));
        in.bits(4);
        d.sampleRate = mlpRate(in.bits(4));
        in.bits(4);
        in.bits(11);
        const std::uint32_t arrangement = in.bits(5);
        if (arrangement < kMlpArrangements.size()) {
            const MlpArrangement a = kMlpArrangements[arrangement];
            const int lfe = a.lfe ? 1 : 0;
            d.channels = a.channels;
            d.channelLayout = std::to_string(a.channels - lfe) + "." + std::to_string(lfe);
        }
    }
    return d;
}

bool isMajorSync(std::span<const std::uint8_t> bytes, std::size_t at) {
    if (!atHand(bytes, at, 8)) {
        return false;
    }
    const std::uint32_t sync = u32At(bytes, at + 4);
    return sync == kTrueHdSync || sync == kMlpSync;
}

ParsedDetails mlpDetails(std::span<const std::uint8_t> bytes, StreamType type) {
    UnitRun run;
    run.parsed.details.codec = type == StreamType::Mlp ? "MLP" : "TrueHD";
    // Access units chain by their lengths; the first major sync opens the stream.
    std::optional<std::size_t> at = firstSync(bytes, isMajorSync, 65536);
    while (at && *at < bytes.size() && bytes.size() - *at >= 4) {
        const std::size_t length = mlpUnitLength(bytes[*at], bytes[*at + 1]);
        if (length < 4) {
            run.lost();
            break;
        }
        if (isMajorSync(bytes, *at)) {
            const std::optional<StreamDetails> unit = majorSync(bytes, *at);
            if (!unit) {
                break;
            }
            if (!run.add(*unit)) {
                break;
            }
        }
        *at += length;
    }
    return run.parsed;
}

} // namespace

ParsedDetails readAudioDetails(StreamType type, std::span<const std::uint8_t> bytes) {
    switch (type) {
    case StreamType::DD:
    case StreamType::DDPlus:
        return ac3Details(bytes);
    case StreamType::DtsHd:
        return dtsDetails(bytes);
    case StreamType::Mlp:
        return mlpDetails(bytes, type);
    default:
        return {};
    }
}

LpcmFields lpcmFields(std::uint8_t formatByte) {
    // bits 7-6 quantization: 0 = 16, 1 = 20, 2 = 24 bits, 3 reserved; bits 5-4 sampling
    // frequency: 0 = 48, 1 = 96, 2 = 44.1, 3 = 32 kHz; bit 3 reserved, bits 2-0 channels - 1.
    constexpr std::array<int, 4> kRates{48000, 96000, 44100, 32000};
    LpcmFields fields;
    const int quantization = formatByte >> 6;
    if (quantization != 3) {
        fields.bitsPerSample = 16 + 4 * quantization;
    }
    fields.sampleRate = kRates[formatByte >> 4 & 3];
    fields.channels = (formatByte & 7) + 1;
    return fields;
}

StreamDetails lpcmDetails(std::uint8_t formatByte) {
    const LpcmFields fields = lpcmFields(formatByte);
    StreamDetails d;
    d.codec = "LPCM";
    d.bitsPerSample = fields.bitsPerSample;
    d.sampleRate = fields.sampleRate;
    d.channels = fields.channels;
    // The byte places no channel beyond a stereo pair.
    if (*d.channels <= 2) {
        d.channelLayout = std::to_string(*d.channels) + ".0";
    }
    if (d.bitsPerSample) {
        d.bitRate = std::int64_t{*d.sampleRate} * *d.channels * *d.bitsPerSample;
    }
    return d;
}

} // namespace quorvel
