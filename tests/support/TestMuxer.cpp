// The test muxer's packet writers and its model of what a demuxer makes of them.
#include "tests/support/TestMuxer.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace quorvel::testmux {

namespace {

// Builds an MPEG program stream in memory, packet by packet, and notes alongside what a demuxer
// should find in it. Writing appends to bytes_; take() hands those bytes out and moves base_ on,
// so offsets stay counted from the start of the stream. pes() writes a header, checks it, then
// records through found() and payloadTo() which stream the packet shows and where its payload
// goes. expect() replays these records up to a given end, as if the stream stopped there.
// Generated payload comes from one seeded generator per stream, so the same calls give the same
// bytes.
constexpr std::size_t kBlock = 65536;

// Whole fake packet headers. If a demuxer ever read them as packets, it would find streams
// that no test fixture uses: subpicture 30, H.264 video 1, VC-1 video 1, DD audio 7.
const std::vector<std::vector<std::uint8_t>>& fakeSnippets() {
    static const std::vector<std::vector<std::uint8_t>> snippets = {
        {0x00, 0x00, 0x01, 0xBD, 0x00, 0x0A, 0x81, 0x00, 0x00, 0x3E, 0x11, 0x22},
        {0x00, 0x00, 0x01, 0xE3, 0x00, 0x08, 0x81, 0x80, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01},
        {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04},
        {0x00, 0x00, 0x01, 0xFD, 0x00, 0x09, 0x81, 0x01, 0x03, 0x01, 0x81, 0x56},
        {0x00, 0x00, 0x01, 0xBD, 0x00, 0x0C, 0x81, 0x00, 0x00, 0x87, 0x01, 0x00, 0x01},
        {0x00, 0x00, 0x01, 0xBE, 0x00, 0x04},
    };
    return snippets;
}

bool isVideoId(std::uint8_t id) {
    return id >= 0xE0 && id <= 0xE3;
}
bool isMpegAudioId(std::uint8_t id) {
    return id >= 0xC0 && id <= 0xCF;
}
// The ids the model takes as packets to be read or passed over. Others count as read byte by byte,
// which is why pes() refuses fake start codes in them.
bool isRecognisedId(std::uint8_t id) {
    return isVideoId(id) || isMpegAudioId(id) || id == 0xFD || id == 0xBD || id == 0xBC ||
           id == 0xBE || id == 0xBF;
}
bool in(std::uint8_t v, std::uint8_t first, std::uint8_t last) {
    return v >= first && v <= last;
}

// Bytes of the private stream 1 sub-stream header, the id included.
std::size_t substreamHeaderSize(std::uint8_t sub) {
    // These sizes must match what pes() writes: the id, then 3 bytes of frame count and pointer,
    // then 3 more for 0xA0-0xAF or 1 more for 0xB0-0xBF. Otherwise the length field would be
    // wrong.
    if (in(sub, 0x20, 0x3F)) {
        return 1;
    }
    if (in(sub, 0xA0, 0xAF)) {
        return 7;
    }
    if (in(sub, 0xB0, 0xBF)) {
        return 5;
    }
    return 4;
}

// Counts what pes() puts between the header length byte and the sub-stream header or payload. PTS
// with DTS, extension 2 and 2 stuffing bytes make 10 + 1 + 2 + 2 = 15.
std::size_t headerDataLength(const PesOptions& o) {
    std::size_t n = o.timeStamps == Timestamps::Pts      ? std::size_t{5}
                    : o.timeStamps == Timestamps::PtsDts ? std::size_t{10}
                                                         : std::size_t{0};
    if (o.hasExtensionFlags) {
        n += 1 + (o.hasPstd ? 2u : 0u) + (o.streamIdExtension ? 2u : 0u);
    }
    return n + o.stuffingBytes;
}

// The plural s comes only above 1, so a count of zero reads "0 video stream".
std::string systemHeaderText(int video, int audio) {
    return "It contains " + std::to_string(video) + " video stream" + (video > 1 ? "s" : "") +
           " and " + std::to_string(audio) + " audio stream" + (audio > 1 ? "s." : ".");
}

// Subpicture numbers go up to 31, but only 0 to 15 have an output. The rest are still recorded as
// found, while their payload is dropped.
bool isOutput(Slot slot) {
    const int outputs = slot.kind == SlotKind::Video ? 2 : 16;
    return slot.number >= 0 && slot.number < outputs;
}

} // namespace

PesOptions& PesOptions::noTimestamps() {
    timeStamps = Timestamps::None;
    return *this;
}
// Switches a PTS on only when there is no timestamp yet, so a packet set to PTS and DTS keeps
// both. The value replaces the muxer's clock for this packet.
PesOptions& PesOptions::ptsAt(std::uint64_t value) {
    if (timeStamps == Timestamps::None) {
        timeStamps = Timestamps::Pts;
    }
    presentationTime = value;
    return *this;
}
PesOptions& PesOptions::pts() {
    timeStamps = Timestamps::Pts;
    return *this;
}
PesOptions& PesOptions::ptsDts() {
    timeStamps = Timestamps::PtsDts;
    return *this;
}
PesOptions& PesOptions::extensionFlags() {
    hasExtensionFlags = true;
    return *this;
}
PesOptions& PesOptions::pstd() {
    hasExtensionFlags = true;
    hasPstd = true;
    return *this;
}
// The extension is written behind the extension flags byte, so that flag has to go on with it.
PesOptions& PesOptions::extension2(std::uint8_t extension) {
    hasExtensionFlags = true;
    streamIdExtension = extension;
    return *this;
}
PesOptions& PesOptions::stuffing(std::uint8_t count) {
    stuffingBytes = count;
    return *this;
}
PesOptions& PesOptions::fakeStartCodes() {
    payloadContents = Contents::FakeStartCodes;
    return *this;
}
PesOptions& PesOptions::lpcmFormat(std::uint8_t fields) {
    lpcmFields = fields;
    return *this;
}

// The length must be smaller than the header bytes that follow the field; pes() checks this and
// writes the header without a payload.
PesOptions& PesOptions::tooShort(std::uint16_t lengthField) {
    shortLength = lengthField;
    return *this;
}

// A number without an output makes at() throw std::out_of_range, a negative one too, since it
// turns into a huge index.
const std::vector<std::uint8_t>& Expected::output(Slot slot) const {
    const auto n = static_cast<std::size_t>(slot.number);
    switch (slot.kind) {
    case SlotKind::Video:
        return video.at(n);
    case SlotKind::Audio:
        return audio.at(n);
    case SlotKind::Subpicture:
        break;
    }
    return subpicture.at(n);
}

// Detecting and writing share the system header line, which comes first; detection adds the lines
// of the streams found.
std::vector<std::string> Expected::detectLog() const {
    std::vector<std::string> lines = writeLog();
    lines.insert(lines.end(), detectionLines.begin(), detectionLines.end());
    return lines;
}

std::vector<std::string> Expected::writeLog() const {
    return systemHeaderLine.empty() ? std::vector<std::string>{}
                                    : std::vector<std::string>{systemHeaderLine};
}

// xorshift32: cheap, and a different sequence for every seed.
std::uint8_t Muxer::Pattern::plain() {
    // A state of 0 would stay 0 through all three steps, so the state has to start as something
    // else.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return static_cast<std::uint8_t>(state_ >> 24);
}

// Goes on where the last call on this generator stopped, even inside a fake header, so a snippet
// may be split over two packets.
void Muxer::Pattern::append(std::vector<std::uint8_t>& out, std::size_t n, Contents contents) {
    const auto& snippets = fakeSnippets();
    const std::size_t start = out.size();
    out.resize(start + n);
    std::uint8_t* p = out.data() + start;
    // The guard looks at what really precedes each byte, header bytes included, so that
    // no 00 00 01 forms at the seam either.
    std::uint8_t beforeLast = start >= 2 ? out[start - 2] : 0xFF;
    std::uint8_t last = start >= 1 ? out[start - 1] : 0xFF;
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t b = 0;
        // A snippet under way is finished first. The plain count moves only between snippets,
        // because || skips it otherwise; when it reaches kPlainRun the next snippet starts, which
        // leaves kPlainRun - 1 plain bytes between two.
        if (contents == Contents::FakeStartCodes &&
            (snippetPos_ < snippets[snippet_].size() || ++plainRun_ >= kPlainRun)) {
            if (snippetPos_ >= snippets[snippet_].size()) {
                plainRun_ = 0;
                snippet_ = (snippet_ + 1) % snippets.size();
                snippetPos_ = 0;
            }
            b = snippets[snippet_][snippetPos_++];
        } else {
            b = plain();
            // A plain byte must not complete 00 00 01, so a 1 becomes 2 there. Snippet bytes skip
            // this test, as start codes are what they are for.
            if (beforeLast == 0 && last == 0 && b == 1) {
                b = 2;
            }
        }
        p[i] = b;
        beforeLast = last;
        last = b;
    }
}

Muxer::Muxer(std::uint32_t seed, Recording recording) : seed_(seed), recording_(recording) {}

// One generator per key, made at first use and kept, so a stream's payloads form one unbroken
// sequence however its packets are mixed with others.
Muxer::Pattern& Muxer::pattern(std::uint32_t key) {
    auto it = patterns_.find(key);
    if (it == patterns_.end()) {
        // Without the + 1, key 0 would add nothing to the mix. The shift below then carries high
        // bits into the low ones.
        std::uint32_t s = seed_ * 0x9E3779B1u ^ (key + 1) * 0x85EBCA77u;
        s ^= s >> 15;
        it = patterns_.emplace(key, Pattern(s)).first;
    }
    return it->second;
}

void Muxer::packHeader(std::uint8_t stuffing) {
    if (stuffing > 7) {
        throw std::invalid_argument("pack stuffing is 0 to 7 bytes");
    }
    // True only for a pack at the very start without stuffing, which is 14 bytes long. Later packs
    // clear it, and systemHeader() relies on it.
    firstPackPlain_ = offset() == 0 && stuffing == 0;
    const std::uint64_t start = offset();
    const std::uint64_t scr = scr_;
    const std::uint32_t ext = 0;
    const std::uint32_t muxRate = 25200; // 10.08 Mbit/s in units of 50 bytes/s
    put({0x00, 0x00, 0x01, 0xBA});
    // The 33-bit clock is cut into 3, 15 and 15 bits with a marker bit 1 after each part, so the
    // shifts step around the markers.
    put(static_cast<std::uint8_t>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)));
    put(static_cast<std::uint8_t>(scr >> 20));
    put(static_cast<std::uint8_t>(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03)));
    put(static_cast<std::uint8_t>(scr >> 5));
    put(static_cast<std::uint8_t>(((scr << 3) & 0xF8) | 0x04 | ((ext >> 7) & 0x03)));
    put(static_cast<std::uint8_t>(((ext << 1) & 0xFE) | 0x01));
    // 22 bits of rate, then two marker bits: 25200 gives 01 89 C3.
    put(static_cast<std::uint8_t>(muxRate >> 14));
    put(static_cast<std::uint8_t>(muxRate >> 6));
    put(static_cast<std::uint8_t>(((muxRate << 2) & 0xFC) | 0x03));
    put(static_cast<std::uint8_t>(0xF8 | stuffing));
    for (int i = 0; i < stuffing; ++i) {
        put(0xFF);
    }
    // 2048 * 90000 / 1260000 is 146.29, and the fraction is dropped. The step is the same however
    // long the pack turns out to be.
    scr_ += 146; // one 2048-byte pack at 10.08 Mbit/s, in 90 kHz units
    checkHeader(start, offset());
}

void Muxer::systemHeader(int videoBound, int audioBound) {
    if (videoBound < 0 || videoBound > 31 || audioBound < 0 || audioBound > 63) {
        throw std::invalid_argument("system header bounds out of range");
    }
    const std::uint64_t start = offset();
    // The expected log names a system header only when it directly follows the stream's first pack
    // header, which ends at byte 14 if it has no stuffing.
    if (start == 14 && firstPackPlain_) {
        systemHeaderLine_ = systemHeaderText(videoBound, audioBound);
    }
    const std::uint32_t rateBound = 25200;
    // Buffer bounds of the streams a disc declares: video, private stream 1, private stream 2.
    const std::uint8_t entries[][3] = {{0xE0, 0xE0, 0xE8}, {0xBD, 0xC0, 0x3A}, {0xBF, 0xC0, 0x02}};
    // Counts the bytes after the length field: 6 fixed ones and 3 for each entry, here 15.
    const std::size_t headerLength = 6 + 3 * std::size(entries);
    put({0x00, 0x00, 0x01, 0xBB});
    put(static_cast<std::uint8_t>(headerLength >> 8));
    put(static_cast<std::uint8_t>(headerLength));
    put(static_cast<std::uint8_t>(0x80 | ((rateBound >> 15) & 0x7F)));
    put(static_cast<std::uint8_t>(rateBound >> 7));
    put(static_cast<std::uint8_t>(((rateBound << 1) & 0xFE) | 0x01));
    put(static_cast<std::uint8_t>(audioBound << 2));   // fixed_flag 0, CSPS_flag 0
    put(static_cast<std::uint8_t>(0xE0 | videoBound)); // audio and video lock, marker
    put(0x7F);                                         // no packet rate restriction
    for (const auto& entry : entries) {
        for (std::uint8_t b : entry) {
            put(b);
        }
    }
    checkHeader(start, offset());
}

// Writes 33 bits as 3, 15 and 15 with a marker bit 1 after each part and a 4-bit prefix in front;
// higher bits are dropped. Prefix 2 and value 90000 give 21 00 05 BF 21.
void Muxer::putTimestamp(unsigned prefix, std::uint64_t value) {
    put(static_cast<std::uint8_t>((prefix << 4) | ((value >> 29) & 0x0E) | 0x01));
    put(static_cast<std::uint8_t>(value >> 22));
    put(static_cast<std::uint8_t>(((value >> 14) & 0xFE) | 0x01));
    put(static_cast<std::uint8_t>(value >> 7));
    put(static_cast<std::uint8_t>(((value << 1) & 0xFE) | 0x01));
}

// The 9 is the start code with its id, the length field, two flag bytes and the header length
// byte. fillPack() uses the sum to see how much payload fits.
std::size_t Muxer::headerSize(StreamRef stream, const PesOptions& options) {
    return 9 + headerDataLength(options) +
           (stream.streamId == 0xBD ? substreamHeaderSize(stream.substreamId) : 0);
}

// The options are checked before anything is written, so a packet refused there leaves the stream
// as it was. Then come the header, the record of what a demuxer finds in it, and the payload.
void Muxer::pes(StreamRef stream, std::size_t payload, PesOptions options) {
    const std::uint8_t id = stream.streamId;
    const std::uint8_t sub = stream.substreamId;
    // This leaves 0xBD and the ids from 0xC0 up. 0xBC, 0xBE and 0xBF are written by skipPacket()
    // instead.
    if (id < 0xB9 || (id >= 0xB9 && id <= 0xBC) || id == 0xBE || id == 0xBF) {
        throw std::invalid_argument("not a PES stream id for pes()");
    }
    // The fields can be set without the setters, and the flag has to be right before
    // headerDataLength() counts.
    if (options.hasPstd || options.streamIdExtension) {
        options.hasExtensionFlags = true;
    }
    if (id == 0xFD && !options.streamIdExtension) {
        throw std::invalid_argument("0xFD needs extension 2: its slot comes from there");
    }
    if (isRecognisedId(id) && id != 0xFD && options.streamIdExtension) {
        throw std::invalid_argument("extension 2 outside 0xFD would change the packet's kind");
    }
    if (!isRecognisedId(id) && options.payloadContents == Contents::FakeStartCodes) {
        throw std::invalid_argument("an unrecognised packet is read byte by byte: no fake codes");
    }
    const std::size_t hdl = headerDataLength(options);
    const std::size_t sublen = id == 0xBD ? substreamHeaderSize(sub) : 0;
    const std::size_t afterLength = 3 + hdl + sublen;
    if (hdl > 255) {
        throw std::invalid_argument("PES header data longer than 255 bytes");
    }
    std::size_t lengthField = afterLength + payload;
    if (options.shortLength) {
        // With a PTS and a 4-byte sub-stream header, 3 + 5 + 4 = 12 bytes follow the length field.
        // A short length is then 0 to 11 and ends inside the header.
        if (payload != 0 || *options.shortLength >= afterLength) {
            throw std::invalid_argument("a too-short packet has no payload and a short length");
        }
        lengthField = *options.shortLength;
    }
    if (lengthField > 0xFFFF) {
        throw std::invalid_argument("PES packet longer than 65535 bytes");
    }

    const std::uint64_t start = offset();
    put({0x00, 0x00, 0x01, id});
    put(static_cast<std::uint8_t>(lengthField >> 8));
    put(static_cast<std::uint8_t>(lengthField));
    put(0x81); // '10', not scrambled, original
    const std::uint8_t timeFlags = options.timeStamps == Timestamps::Pts      ? 0x80
                                   : options.timeStamps == Timestamps::PtsDts ? 0xC0
                                                                              : 0x00;
    put(static_cast<std::uint8_t>(timeFlags | (options.hasExtensionFlags ? 0x01 : 0x00)));
    put(static_cast<std::uint8_t>(hdl));
    constexpr std::uint64_t k33Bits = (std::uint64_t{1} << 33) - 1;
    const std::uint64_t pts = options.presentationTime.value_or(pts_) & k33Bits;
    if (options.timeStamps == Timestamps::Pts) {
        putTimestamp(0x2, pts);
    } else if (options.timeStamps == Timestamps::PtsDts) {
        putTimestamp(0x3, pts);
        // The DTS lies 3003 ticks, one frame at 29.97 Hz, before the PTS. The mask lets it wrap:
        // PTS 0 gives 2^33 - 3003.
        putTimestamp(0x1, (pts - 3003) & k33Bits);
    }
    // The clock moves on for a packet with a timestamp, even when ptsAt() gave the time; a packet
    // without one leaves it alone.
    if (options.timeStamps != Timestamps::None) {
        pts_ += 3003;
    }
    std::uint64_t extensionAt = 0;
    if (options.hasExtensionFlags) {
        // reserved bits 111 set; private data, pack header and sequence counter absent
        put(static_cast<std::uint8_t>(0x0E | (options.hasPstd ? 0x10 : 0x00) |
                                      (options.streamIdExtension ? 0x01 : 0x00)));
        if (options.hasPstd) {
            const bool video = isVideoId(id) || id == 0xFD;
            put(video ? 0x60 : 0x40); // '01', buffer scale 1 for video, 0 for the rest
            put(video ? 0xE8 : 0x3A);
        }
        if (options.streamIdExtension) {
            put(0x81); // marker, PES_extension_field_length 1
            extensionAt = offset();
            put(*options.streamIdExtension);
        }
    }
    for (int i = 0; i < options.stuffingBytes; ++i) {
        put(0xFF);
    }
    const std::uint64_t substreamAt = offset();
    if (id == 0xBD) {
        put(sub);
        // Subpictures have the id alone. The others get one frame and a pointer of 5 unless the
        // options give other values.
        if (sublen > 1) {
            // number of frame headers, first access unit pointer
            const auto [units, pointer] =
                options.audioUnits.value_or(std::pair<std::uint8_t, std::uint16_t>{1, 5});
            put({units, static_cast<std::uint8_t>(pointer >> 8),
                 static_cast<std::uint8_t>(pointer & 0xFF)});
        }
        if (sublen == 7) {
            put({0x0A, options.lpcmFields, 0x80}); // LPCM: frame number, format, dynamic range
        } else if (sublen == 5) {
            put(0x80); // MLP
        }
    }
    // Runs before the payload is added, so fake start codes in there are not taken for a fault of
    // the header.
    checkHeader(start, offset());

    // What a demuxer makes of it.
    std::optional<Slot> target;
    if (isVideoId(id)) {
        // Two ids share a slot: 0xE0 and 0xE2 are video 0, 0xE1 and 0xE3 are video 1. The finding
        // is placed at start + 3, the id byte, as nothing after it is needed to tell the stream.
        const Slot slot{SlotKind::Video, id & 1};
        found(start + 3, slot, id, id <= 0xE1 ? "MPEG-2 video stream " : "H.264 video stream ");
        target = slot;
    } else if (id == 0xFD) {
        const int x = *options.streamIdExtension & 0x7F;
        if (x == 0x55 || x == 0x56) {
            const Slot slot{SlotKind::Video, x - 0x55};
            found(extensionAt, slot, x, "VC-1 video stream ");
            target = slot;
        }
    } else if (id == 0xBD) {
        // Audio counts as found only at the fourth byte of its sub-stream header, so a stream that
        // ends right after the id shows none. A subpicture is found at the id itself.
        const std::uint64_t identified = substreamAt + 3;
        if (in(sub, 0x20, 0x3F)) {
            const Slot slot{SlotKind::Subpicture, sub & 0x1F};
            found(substreamAt, slot, 1, "Subtitle stream ");
            target = slot;
        } else if (in(sub, 0x80, 0x87) || in(sub, 0x88, 0x8F)) {
            // The audio kinds share slots: 0x80, 0x88, 0xA0, 0xB0 and 0xC0 all mean audio 0. Their
            // payloads run together there, while expect() keeps only the first finding.
            const Slot slot{SlotKind::Audio, sub & 0x07};
            found(identified, slot, sub, sub <= 0x87 ? "DD audio stream " : "DTS HD audio stream ");
            lastAudio_ = AudioFamily::Other;
            target = slot;
        } else if (in(sub, 0xC0, 0xCF)) {
            const Slot slot{SlotKind::Audio, sub & 0x0F};
            found(identified, slot, sub, "DD+ audio stream ");
            lastAudio_ = AudioFamily::Other;
            target = slot;
        } else if (in(sub, 0xA0, 0xA7) || in(sub, 0xB0, 0xB7)) {
            const bool lpcm = sub <= 0xA7;
            const Slot slot{SlotKind::Audio, sub & 0x0F};
            found(identified, slot, sub, lpcm ? "LPCM audio stream " : "MLP audio stream ");
            lastAudio_ = lpcm ? AudioFamily::Lpcm : AudioFamily::Mlp;
            target = slot;
        } else if ((in(sub, 0xA8, 0xAF) && lastAudio_ == AudioFamily::Lpcm) ||
                   (in(sub, 0xB8, 0xBF) && lastAudio_ == AudioFamily::Mlp)) {
            // These ids get no finding of their own. They reach slots 8 to 15 only while the last
            // audio found was of their family: 0xA9 after 0xA0 goes to audio 9, but after 0x80 it
            // goes nowhere. Video and subpicture packets in between do not matter.
            target = Slot{SlotKind::Audio, sub & 0x0F};
        }
    }
    // MPEG audio, other VC-1 extensions, other sub-stream ids and other stream ids: nowhere.

    if (options.shortLength) {
        // What the header showed stays recorded; there is no payload to add.
        return;
    }
    const std::size_t from = bytes_.size();
    // The id and the sub-stream or extension together pick the generator, for example 0xBD80, so
    // streams under one id do not share a sequence.
    const std::uint32_t key =
        static_cast<std::uint32_t>(id) << 8 | (id == 0xBD   ? sub
                                               : id == 0xFD ? *options.streamIdExtension
                                                            : 0);
    // The length field is already written from payload, so given bytes must have just that size.
    // The overload that takes a span makes sure of it.
    if (options.given.empty()) {
        pattern(key).append(bytes_, payload, options.payloadContents);
    } else {
        bytes_.insert(bytes_.end(), options.given.begin(), options.given.end());
    }
    payloadTo(target, base_ + from, from);
}

void Muxer::pes(StreamRef stream, std::span<const std::uint8_t> payload, PesOptions options) {
    options.given = payload;
    pes(stream, payload.size(), options);
}

void Muxer::vc1(std::uint8_t extension, std::size_t payload, PesOptions options) {
    options.extension2(extension);
    pes({0xFD}, payload, options);
}

// Six bytes with a length of 0 and no flags. A video id is enough to be found; for other ids
// nothing is recorded.
void Muxer::zeroLengthPacket(std::uint8_t streamId) {
    const std::uint64_t start = offset();
    put({0x00, 0x00, 0x01, streamId, 0x00, 0x00});
    if (isVideoId(streamId)) {
        found(start + 3, Slot{SlotKind::Video, streamId & 1}, streamId,
              streamId <= 0xE1 ? "MPEG-2 video stream " : "H.264 video stream ");
    }
}

void Muxer::skipPacket(std::uint8_t streamId, std::size_t length, Contents contents) {
    if (streamId != 0xBC && streamId != 0xBE && streamId != 0xBF) {
        throw std::invalid_argument("skipPacket takes 0xBC, 0xBE or 0xBF");
    }
    if (length > 0xFFFF) {
        throw std::invalid_argument("packet longer than 65535 bytes");
    }
    const std::uint64_t start = offset();
    put({0x00, 0x00, 0x01, streamId, static_cast<std::uint8_t>(length >> 8),
         static_cast<std::uint8_t>(length)});
    checkHeader(start, offset());
    if (contents == Contents::Plain && streamId == 0xBE) {
        bytes_.insert(bytes_.end(), length, 0xFF);
        return;
    }
    // Fake contents end with a whole start code, so that a demuxer that stops passing over
    // one byte early finds a packet there.
    const std::vector<std::uint8_t> last = {0x00, 0x00, 0x01, 0xE3};
    // Below 4 bytes there is no room for the closing start code, and the pattern fills the packet
    // alone. A fake packet of 100 bytes has 96 from the pattern and then these 4.
    const std::size_t tail = contents == Contents::FakeStartCodes && length >= 4 ? 4 : 0;
    pattern(static_cast<std::uint32_t>(streamId) << 8).append(bytes_, length - tail, contents);
    bytes_.insert(bytes_.end(), last.end() - static_cast<std::ptrdiff_t>(tail), last.end());
}

void Muxer::padToBoundary(std::size_t boundary) {
    // The outer % turns a full boundary into 0, so an aligned stream gets no packet. From offset
    // 2000 to 2048 the gap is 48: 6 bytes of packet header and 42 of filling.
    const std::size_t gap = static_cast<std::size_t>((boundary - offset() % boundary) % boundary);
    if (gap == 0) {
        return;
    }
    if (gap < 6) {
        throw std::logic_error("gap too small for a padding packet");
    }
    skipPacket(0xBE, gap - 6);
}

std::size_t Muxer::fillPack(StreamRef stream, std::size_t most, PesOptions options,
                            std::size_t packSize) {
    // On a pack boundary this is a whole pack, not 0.
    const std::size_t room = static_cast<std::size_t>(packSize - offset() % packSize);
    const std::size_t header = headerSize(stream, options);
    if (room <= header) {
        throw std::logic_error("no room for the packet in this pack");
    }
    const std::size_t payload = std::min(most, room - header);
    const std::size_t gap = room - header - payload;
    // A gap of 1 to 5 bytes cannot hold a padding packet, so stuffing in the PES header takes it
    // up and padToBoundary() finds nothing to do. With 2034 bytes of room, an 18-byte header and
    // 2013 of payload, 3 stuffing bytes are added.
    if (gap > 0 && gap < 6) {
        options.stuffing(static_cast<std::uint8_t>(options.stuffingBytes + gap));
    }
    pes(stream, payload, options);
    padToBoundary(packSize);
    return payload;
}

std::vector<std::uint8_t> Muxer::take() {
    // base_ grows by what leaves, so later offsets carry on from there. Recorded payloads have
    // their own copies in data_, so expect() still works once the bytes are gone.
    base_ += bytes_.size();
    std::vector<std::uint8_t> out;
    out.swap(bytes_);
    bytes_.reserve(out.size()); // the next stretch is likely as long: spare the regrowth
    return out;
}

// Every header must leave start codes to the packets: a header byte run that formed one
// would be a fault of the muxer, not of the demuxer under test.
void Muxer::checkHeader(std::uint64_t packetStart, std::uint64_t headerEnd) const {
    // Starts behind the packet's own start code and id. From there each header byte is tested as
    // the last of 00 00 01 and an id, so the whole header must still be in bytes_.
    const std::size_t from = static_cast<std::size_t>(packetStart - base_) + 4;
    const std::size_t to = static_cast<std::size_t>(headerEnd - base_);
    for (std::size_t p = std::max<std::size_t>(from, 3); p < to; ++p) {
        if (bytes_[p - 3] == 0 && bytes_[p - 2] == 0 && bytes_[p - 1] == 1 &&
            isRecognisedId(bytes_[p])) {
            throw std::logic_error("a header of the test muxer formed a start code");
        }
    }
}

// Sub-stream 0x81 gives the line "DD audio stream 1 found!". Without Recording::Expectations
// nothing is kept.
void Muxer::found(std::uint64_t at, Slot slot, std::int32_t code, const char* prefix) {
    if (recording_ == Recording::Expectations) {
        findings_.push_back({at, slot, code, prefix + std::to_string(slot.number) + " found!"});
    }
}

// Takes everything in bytes_ from index from to the end, so it has to be called right after the
// payload is written and before anything else is.
void Muxer::payloadTo(std::optional<Slot> slot, std::uint64_t at, std::size_t from) {
    if (recording_ != Recording::Expectations || !slot || !isOutput(*slot)) {
        return;
    }
    auto& data = data_[*slot];
    const std::size_t length = bytes_.size() - from;
    // data.size() is where this piece will begin in the slot's data, so the record must be made
    // before the insert.
    pieces_.push_back({*slot, at, length, data.size()});
    data.insert(data.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(from), bytes_.end());
}

Expected Muxer::expect(std::uint64_t end, const WriteFilter& written) const {
    if (recording_ != Recording::Expectations) {
        throw std::logic_error("expect() needs Recording::Expectations");
    }
    Expected e;
    e.videoStreams.fill(-1);
    e.audioStreams.fill(-1);
    e.subpictureStreams.fill(-1);
    const std::uint64_t size = std::min(end, offset());
    // The system header line is expected only when at least one full block of 65536 bytes lies
    // before the end.
    if (size >= kBlock) {
        e.systemHeaderLine = systemHeaderLine_;
    }
    for (const Finding& f : findings_) {
        // A finding counts only if the byte that settles it lies before the end.
        if (f.offset >= size) {
            continue;
        }
        const auto index = static_cast<std::size_t>(f.slot.number);
        std::int32_t& entry = f.slot.kind == SlotKind::Video   ? e.videoStreams.at(index)
                              : f.slot.kind == SlotKind::Audio ? e.audioStreams.at(index)
                                                               : e.subpictureStreams.at(index);
        // -1 means nothing found yet. The first finding takes the slot; later ones for it change
        // neither the code nor the log.
        if (entry == -1) {
            entry = f.code;
            e.detectionLines.push_back(f.line);
        }
    }
    for (const Piece& piece : pieces_) {
        if (piece.offset >= size) {
            continue;
        }
        const auto& data = data_.at(piece.slot);
        auto& out = piece.slot.kind == SlotKind::Video
                        ? e.video.at(static_cast<std::size_t>(piece.slot.number))
                    : piece.slot.kind == SlotKind::Audio
                        ? e.audio.at(static_cast<std::size_t>(piece.slot.number))
                        : e.subpicture.at(static_cast<std::size_t>(piece.slot.number));
        // A piece that crosses the end is cut: 100 bytes at offset 2030 with an end of 2100 leave
        // 70.
        const std::size_t length =
            static_cast<std::size_t>(std::min<std::uint64_t>(piece.length, size - piece.offset));
        for (std::size_t i = 0; i < length; ++i) {
            // An empty filter lets everything through; otherwise it is asked about each byte by
            // its offset in the whole stream.
            if (!written || written(piece.slot, piece.offset + i)) {
                out.push_back(data[piece.from + i]);
            }
        }
    }
    return e;
}

void writeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        throw std::runtime_error("cannot create " + path);
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, since buffered bytes may fail only then.
    if (std::fclose(file) != 0 || !ok) {
        throw std::runtime_error("cannot write " + path);
    }
}

// Cuts past the end are moved to it, and cuts not beyond the last one used are dropped, so no
// block is empty: 10 bytes cut at 4, 4 and 20 give blocks of 4 and 6. The spans point into the
// caller's bytes, which have to outlive them.
std::vector<std::span<const std::uint8_t>> splitAt(std::span<const std::uint8_t> bytes,
                                                   const std::vector<std::size_t>& cuts) {
    std::vector<std::span<const std::uint8_t>> blocks;
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        cut = std::min(cut, bytes.size());
        if (cut > from) {
            blocks.push_back(bytes.subspan(from, cut - from));
            from = cut;
        }
    }
    if (from < bytes.size()) {
        blocks.push_back(bytes.subspan(from));
    }
    return blocks;
}

} // namespace quorvel::testmux
