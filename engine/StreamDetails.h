// What each stream is, as its own bitstream says: picture, frame rate and scan of a video
// stream, channels, rates and depth of an audio stream, form and units of a subpicture
// stream. Read from the first access units during the pass that reads the streams anyway.
#pragma once

#include "engine/StreamTypes.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

// A ratio as a stream states it: frame rates (24000/1001) and aspect ratios (16:9), reduced.
struct Ratio {
    std::int64_t num = 0;
    std::int64_t den = 1;
    bool operator==(const Ratio&) const = default;
};
Ratio reducedRatio(std::int64_t num, std::int64_t den);

enum class ScanType { Progressive, Interlaced };
// "progressive", "interlaced".
const char* scanName(ScanType scan);

// Every field a stream can state; a field its headers do not state, or that cannot be read,
// is left empty, never guessed.
struct StreamDetails {
    std::string codec; // "MPEG-2", "H.264", "VC-1", "AC-3", "E-AC-3", "DTS", "TrueHD", ...
    // video
    std::optional<int> width;
    std::optional<int> height;
    std::optional<Ratio> frameRate;
    std::optional<ScanType> scan;
    std::optional<Ratio> displayAspect;
    std::optional<std::string> level;
    // video and audio ("Main", "High"; "DTS-HD MA")
    std::optional<std::string> profile;
    // audio
    std::optional<int> channels;
    std::optional<std::string> channelLayout; // "5.1", "2.0", "1+1"
    std::optional<int> sampleRate;
    std::optional<std::int64_t> bitRate; // bits per second
    std::optional<int> bitsPerSample;
    // subpicture: over the whole pass, not only its first units
    std::optional<std::string> form; // "8-bit HD", "2-bit HD", "2-bit DVD"
    std::optional<int> units;
    std::optional<int> forcedUnits;

    bool operator==(const StreamDetails&) const = default;
};

// "E-AC-3 5.1 48 kHz 640 kb/s", "MPEG-2 1920x1080 23.976 fps interlaced 16:9 Main@High",
// "8-bit HD 42 units, 3 forced": the line scan prints and the stream box's hint shows.
std::string detailsLine(const StreamDetails& details);

// A short name for a film's track: the codec family and its layout, and the depth for LPCM
// ("DD+ 5.1", "DTS-HD MA 5.1", "LPCM 2.0 24-bit", "MPEG-2 1080i"); empty when the details
// know nothing of the stream.
std::string trackNameFromDetails(const StreamDetails& details);

// "24000/1001", "16:9".
std::string ratioText(const Ratio& ratio, char separator);

// What a parser made of a stream's first bytes.
struct ParsedDetails {
    StreamDetails details;
    // Enough was read: more bytes would not change the details.
    bool complete = false;
    // The first later unit whose details differ from the first unit's (a format change).
    std::optional<StreamDetails> changed;
};

// The video parsers: the first sequence header (MPEG-2 with its extension; H.264's sequence
// parameter set; VC-1's advanced sequence header and entry point) in the stream's first bytes.
ParsedDetails readVideoDetails(StreamType type, std::span<const std::uint8_t> bytes);

// The audio parsers over the first frames of the stream's payload (LPCM has its format in the
// packet header instead: lpcmDetails).
ParsedDetails readAudioDetails(StreamType type, std::span<const std::uint8_t> bytes);

// The fields of the LPCM format byte, the second of the three bytes after the sub-stream
// header (outputs/LpcmFormat.h shows all three); the depth is none for the reserved code.
struct LpcmFields {
    std::optional<int> bitsPerSample;
    int sampleRate = 48000;
    int channels = 2;
};
LpcmFields lpcmFields(std::uint8_t formatByte);

// A stream's details from its LPCM format byte.
StreamDetails lpcmDetails(std::uint8_t formatByte);

// How many audio frames (or LPCM packets) a stream's details are read from, and compared.
inline constexpr int kDetailsUnits = 4;
// How much of a stream's first payload its parser may look at.
inline constexpr std::size_t kDetailsHeadMost = 64 * 1024;

// Counts a subpicture stream's units, cut anywhere between packets, by the sizes their
// headers state, and reads the commands of each for its form and the forced start.
class SubpictureCounter {
public:
    void feed(std::span<const std::uint8_t> bytes);
    // The details so far; none before the first unit's header.
    StreamDetails details() const;

private:
    void endUnit();
    std::optional<std::string> form_;
    int units_ = 0;
    int forced_ = 0;
    std::vector<std::uint8_t> unit_; // the header being read, then the control sequences
    std::size_t unitSize_ = 0;       // once its header is read
    std::size_t control_ = 0;        // the offset of its first control sequence
    std::size_t at_ = 0;             // bytes of the unit read
    bool hd_ = false;
    bool lost_ = false; // a size that cannot be right: counting stops
};

// What one pass learned of each slot's stream; none for a slot no stream reached.
struct DetailsTable {
    std::array<std::optional<StreamDetails>, kVideoSlots> video{};
    std::array<std::optional<StreamDetails>, kAudioSlots> audio{};
    std::array<std::optional<StreamDetails>, kSubpictureSlots> subpicture{};

    // The entry of a slot, or null for a slot outside the kind's table.
    std::optional<StreamDetails>* find(StreamKind kind, int slot);
    const std::optional<StreamDetails>* find(StreamKind kind, int slot) const;
    // The details of a slot's stream, if it has any.
    std::optional<StreamDetails> of(StreamKind kind, int slot) const;
};

// The details of every slot over one pass: each slot reads the stream of the type that first
// reached it (a second type in the same slot is not mixed in), until its details are known.
class DetailsReader {
public:
    // A stretch of a stream's payload; `substreamHeader` is the packet's, `packetStart` on its
    // first stretch. Returns the first unit's and the later unit's details when this stretch
    // showed the stream changing format (once a pass and slot).
    struct Change {
        StreamDetails first;
        StreamDetails later;
    };
    std::optional<Change> payload(StreamKind kind, int slot, StreamType type,
                                  std::span<const std::uint8_t> substreamHeader, bool packetStart,
                                  const std::uint8_t* data, std::size_t n);

    // What is known of a slot's stream: the parsed fields so far; none for a slot no stream
    // reached.
    std::optional<StreamDetails> details(StreamKind kind, int slot) const;
    // Whether a slot's details are read: later stretches change nothing of them.
    bool complete(StreamKind kind, int slot) const;
    DetailsTable table() const;

private:
    struct Slot {
        std::optional<StreamType> type;
        bool complete = false;
        bool warned = false;
        std::vector<std::uint8_t> head;
        ParsedDetails parsed;
        std::vector<std::uint8_t> lpcmFormats; // the format byte of the first packets
        SubpictureCounter subpicture;
    };
    Slot* find(StreamKind kind, int slot);
    const Slot* find(StreamKind kind, int slot) const;

    std::array<Slot, kVideoSlots> video_{};
    std::array<Slot, kAudioSlots> audio_{};
    std::array<Slot, kSubpictureSlots> subpicture_{};
};

// "a00 DD+.stream.00 changes its format in its first frames (E-AC-3 5.1 48 kHz 640 kb/s,
// then E-AC-3 2.0 48 kHz 192 kb/s): its details are the first frame's"
std::string formatChangeWarning(const std::string& stream, const StreamDetails& first,
                                const StreamDetails& later);

} // namespace quorvel
