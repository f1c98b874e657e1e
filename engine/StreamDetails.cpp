// The texts made from a stream's details, the subpicture unit count, and the per-slot reader
// that the pass feeds.
#include "engine/StreamDetails.h"

#include "engine/BitReader.h"

#include <cstdio>
#include <numeric>

namespace quorvel {

// Gathers what a stream's payload tells about its format while a pass runs, and words the result
// for display. DetailsReader::payload takes the stretches of a slot and treats them in one of
// three ways: subpictures go to a SubpictureCounter, LPCM is read from its sub-stream header, and
// the rest collects in a head buffer that is parsed again as it grows. Stretches of a slot must
// come in stream order, because units and headers run across them. The details and table calls
// then give out what was gathered, and detailsLine and trackNameFromDetails turn it into text.
Ratio reducedRatio(std::int64_t num, std::int64_t den) {
    if (den == 0) {
        return {num, den};
    }
    const std::int64_t divisor = std::gcd(num, den);
    return divisor == 0 ? Ratio{num, den} : Ratio{num / divisor, den / divisor};
}

const char* scanName(ScanType scan) {
    return scan == ScanType::Progressive ? "progressive" : "interlaced";
}

std::string ratioText(const Ratio& ratio, char separator) {
    return std::to_string(ratio.num) + separator + std::to_string(ratio.den);
}

namespace {

// "23.976", "25", "44.1": at most `decimals` places, trailing zeros dropped.
std::string decimalText(double value, int decimals) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.*f", decimals, value);
    std::string shown = text.data();
    // Zeros are dropped only behind a decimal point; without this test a value printed with no
    // decimals, such as "100", would shrink to "1".
    if (shown.find('.') != std::string::npos) {
        while (shown.back() == '0') {
            shown.pop_back();
        }
        if (shown.back() == '.') {
            shown.pop_back();
        }
    }
    return shown;
}

// Goes by the codec text alone, so a new video codec name has to be added here too, or detailsLine
// and trackNameFromDetails would word it as audio.
bool isVideo(const StreamDetails& d) {
    return d.codec == "MPEG-1" || d.codec == "MPEG-2" || d.codec == "H.264" || d.codec == "VC-1";
}

// Puts a blank between parts but none in front of the first, and skips an empty part, so an
// unknown detail leaves no double blank in the line.
void append(std::string& line, const std::string& part) {
    if (part.empty()) {
        return;
    }
    if (!line.empty()) {
        line += ' ';
    }
    line += part;
}

// A stated layout wins over a bare channel count; with neither, the empty result is dropped by
// append.
std::string channelsText(const StreamDetails& d) {
    if (d.channelLayout) {
        return *d.channelLayout;
    }
    if (d.channels) {
        return std::to_string(*d.channels) + (*d.channels == 1 ? " channel" : " channels");
    }
    return {};
}

} // namespace

std::string detailsLine(const StreamDetails& d) {
    std::string line;
    // Tested before the codec: a subpicture is known by its form or its unit count, and
    // "subpicture" stands in while no form has been read.
    if (d.form || d.units) {
        line = d.form.value_or("subpicture");
        if (d.units) {
            line += ", " + std::to_string(*d.units) + (*d.units == 1 ? " unit" : " units");
        }
        if (d.forcedUnits) {
            line += ", " + std::to_string(*d.forcedUnits) + " forced";
        }
        return line;
    }
    append(line, d.codec);
    if (isVideo(d)) {
        if (d.width && d.height) {
            append(line, std::to_string(*d.width) + "x" + std::to_string(*d.height));
        }
        // The zero test guards the division, as reducedRatio passes a zero denominator through
        // unchanged. 24000/1001 comes out as "23.976", 25/1 as "25".
        if (d.frameRate && d.frameRate->den != 0) {
            append(line, decimalText(static_cast<double>(d.frameRate->num) /
                                         static_cast<double>(d.frameRate->den),
                                     3) +
                             " fps");
        }
        if (d.scan) {
            append(line, scanName(*d.scan));
        }
        if (d.displayAspect) {
            append(line, ratioText(*d.displayAspect, ':'));
        }
        if (d.profile) {
            append(line, *d.profile + (d.level ? "@" + *d.level : ""));
        }
        return line;
    }
    append(line, channelsText(d));
    if (d.sampleRate) {
        append(line, decimalText(*d.sampleRate / 1000.0, 1) + " kHz");
    }
    if (d.bitsPerSample) {
        append(line, std::to_string(*d.bitsPerSample) + "-bit");
    }
    if (d.bitRate) {
        append(line, decimalText(static_cast<double>(*d.bitRate) / 1000.0, 1) + " kb/s");
    }
    // Joined with a comma rather than through append, and left out where it would only repeat the
    // codec name.
    if (d.profile && *d.profile != d.codec) {
        line += ", " + *d.profile;
    }
    return line;
}

// A shorter text than detailsLine: "H.264 1080p", "DD+ 5.1", "LPCM 2ch 24-bit". The result is
// empty when neither form nor codec is known, so a caller has to be ready for that.
std::string trackNameFromDetails(const StreamDetails& d) {
    if (d.form) {
        std::string name = "Subpicture ";
        name += *d.form;
        return name;
    }
    if (d.codec.empty()) {
        return {};
    }
    if (isVideo(d)) {
        std::string name = d.codec;
        if (d.height) {
            name += ' ';
            name += std::to_string(*d.height);
            // The scan letter is added only behind a height, since "p" or "i" means nothing
            // without the number.
            if (d.scan) {
                name += *d.scan == ScanType::Progressive ? "p" : "i";
            }
        }
        return name;
    }
    std::string family = d.codec;
    if (d.codec == "AC-3") {
        family = "DD";
    } else if (d.codec == "E-AC-3") {
        // A DTS stream takes its profile as the family name only when that begins with "DTS-HD";
        // with another profile it stays "DTS".
        family = "DD+";
    } else if (d.codec == "DTS" && d.profile && d.profile->starts_with("DTS-HD")) {
        family = *d.profile;
    }
    std::string name = family;
    if (d.channelLayout) {
        name += ' ';
        name += *d.channelLayout;
    } else if (d.channels) {
        name += ' ';
        name += std::to_string(*d.channels);
        name += "ch";
    }
    if (d.codec == "LPCM" && d.bitsPerSample) {
        name += ' ';
        name += std::to_string(*d.bitsPerSample);
        name += "-bit";
    }
    return name;
}

std::string formatChangeWarning(const std::string& stream, const StreamDetails& first,
                                const StreamDetails& later) {
    return stream + " changes its format in its first units (" + detailsLine(first) + ", then " +
           detailsLine(later) + "): its details are the first unit's";
}

// ---- subpicture units ----

namespace {

// An HD unit's header: u16 0, u32 size, u32 offset of its first control sequence; a DVD
// unit's: u16 size, u16 offset.
constexpr std::size_t kHdHeader = 10;
constexpr std::size_t kDvdHeader = 4;
// No unit of a whole 1920x1080 picture in the 8-bit form needs more.
constexpr std::size_t kUnitMost = 4u << 20;

struct UnitCommands {
    bool read = false; // a sequence was read to its end
    bool forced = false;
    bool palette = false; // the 8-bit form's 256 colours
    bool twoBit = false;  // the 2-bit form's four indices
};

// The commands of every control sequence of a unit, `area` holding its bytes from the first
// sequence on. An unknown command ends what can be read of its sequence.
UnitCommands readUnitCommands(const std::vector<std::uint8_t>& area, std::size_t first, bool hd) {
    UnitCommands found;
    const std::size_t linkBytes = hd ? 4 : 2;
    std::size_t sequence = 0;
    // Links may only lead forward, so the chain ends by itself; the count also bounds the work on
    // a unit with very many tiny sequences.
    for (int count = 0; count < 256; ++count) {
        if (sequence + 2 + linkBytes > area.size()) {
            return found;
        }
        // Read before the commands, because the link and not the end of the commands says where
        // the next sequence starts.
        const std::size_t next = bigEndianAt(area, sequence + 2, linkBytes);
        std::size_t pos = sequence + 2 + linkBytes;
        bool ended = false;
        while (pos < area.size() && !ended) {
            const std::uint8_t command = area[pos++];
            std::size_t skip = 0;
            switch (command) {
            case 0x00:
                found.forced = true;
                break;
            case 0x01:
            case 0x02:
                break;
            case 0x03:
                found.twoBit = true;
                skip = 2;
                break;
            case 0x04:
                skip = 2;
                break;
            default:
                if (hd && command == 0x83) {
                    found.palette = true;
                    skip = 768;
                } else if (hd && command == 0x84) {
                    skip = 256;
                } else if (hd && command == 0x85) {
                    skip = 6;
                } else if (hd && command == 0x86) {
                    skip = 8;
                } else if (!hd && command == 0x05) {
                    skip = 6;
                } else if (!hd && command == 0x06) {
                    skip = 4;
                } else if (!hd && command == 0x07 && pos + 2 <= area.size()) {
                    const std::size_t size = bigEndianAt(area, pos, 2);
                    // The size counts its own two bytes, so skipping it from pos lands behind the
                    // operands. A smaller value is raised to 2 to pass at least the size field.
                    skip = size >= 2 ? size : 2;
                } else {
                    ended = true; // 0xFF, or a command that cannot be read past
                }
                break;
            }
            // May land beyond the area when operands are cut off; the loop then stops with `ended`
            // still false, and this sequence does not count as read.
            pos += skip;
        }
        found.read = found.read || ended;
        // Offsets count from the unit's start; `area` from the first sequence.
        if (next < first || next - first == sequence) {
            return found;
        }
        if (next - first < sequence) {
            return found; // a link back would loop
        }
        // With the first sequence at 192 in the unit, a link of 224 leads to index 32 in the area.
        sequence = next - first;
    }
    return found;
}

} // namespace

// Works as two states told apart by unitSize_: zero while a header is gathered in unit_, otherwise
// the size of the unit being passed through. Everything lives in members, so a header or unit may
// be split over calls at any byte, and one call may finish several units.
void SubpictureCounter::feed(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty() && !lost_) {
        if (unitSize_ == 0) {
            // The header, gathered byte by byte: a unit may start anywhere in a packet.
            unit_.push_back(bytes.front());
            bytes = bytes.subspan(1);
            // Two leading zero bytes mean HD, since a DVD unit would there state a size of zero.
            // With one byte gathered the DVD length is assumed, which is harmless as 4 bytes are
            // needed either way.
            const bool hd = unit_.size() >= 2 && unit_[0] == 0 && unit_[1] == 0;
            const std::size_t header = hd ? kHdHeader : kDvdHeader;
            if (unit_.size() < header) {
                continue;
            }
            const std::size_t size = bigEndianAt(unit_, hd ? 2 : 0, hd ? 4 : 2);
            const std::size_t control = bigEndianAt(unit_, hd ? 6 : 2, hd ? 4 : 2);
            // Requiring the control offset to lie at or behind the header and below the size also
            // makes the size larger than the header. At least one byte is therefore still to come,
            // and the unit's end is reached in the code below.
            if (size < header || size > kUnitMost || control < header || control >= size) {
                lost_ = true; // no unit boundary can be found after this
                return;
            }
            unitSize_ = size;
            control_ = control;
            hd_ = hd;
            at_ = header;
            // Emptied so that unit_ can change its role from header bytes to control sequences,
            // whose index 0 must be the byte at control_.
            unit_.clear();
            continue;
        }
        const std::size_t take = std::min(bytes.size(), unitSize_ - at_);
        // Only the control sequences are kept: they lie from their offset to the unit's end.
        if (at_ + take > control_) {
            // For a unit of 256 bytes with control_ 192 and at_ 4, a stretch of 200 bytes reaches
            // 204: `from` is 188 and the last 12 bytes are kept. Once at_ is past control_, whole
            // stretches are kept.
            const std::size_t from = at_ >= control_ ? 0 : control_ - at_;
            unit_.insert(unit_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(from),
                         bytes.begin() + static_cast<std::ptrdiff_t>(take));
        }
        at_ += take;
        bytes = bytes.subspan(take);
        if (at_ == unitSize_) {
            endUnit();
        }
    }
}

// Counts the unit even if its commands could not be read. The form comes from the first unit that
// had a readable sequence and is not changed by later ones. Setting unitSize_ back to zero makes
// feed look for the next header.
void SubpictureCounter::endUnit() {
    ++units_;
    const UnitCommands commands = readUnitCommands(unit_, control_, hd_);
    if (commands.forced) {
        ++forced_;
    }
    if (!form_ && commands.read) {
        form_ = !hd_ ? "2-bit DVD" : commands.twoBit ? "2-bit HD" : "8-bit HD";
    }
    unit_.clear();
    unitSize_ = 0;
}

// The unit counts are filled in even when zero, so their presence alone does not show that a unit
// was found; DetailsReader::details tests the number for that reason.
StreamDetails SubpictureCounter::details() const {
    StreamDetails d;
    d.codec = "Subpicture";
    d.form = form_;
    d.units = units_;
    d.forcedUnits = forced_;
    return d;
}

// ---- the reader of every slot ----

std::optional<StreamDetails>* DetailsTable::find(StreamKind kind, int slot) {
    return slotOf(kind, slot, video, audio, subpicture);
}

const std::optional<StreamDetails>* DetailsTable::find(StreamKind kind, int slot) const {
    return slotOf(kind, slot, video, audio, subpicture);
}

// A slot number without an entry and an entry without details both give an empty result.
std::optional<StreamDetails> DetailsTable::of(StreamKind kind, int slot) const {
    const std::optional<StreamDetails>* entry = find(kind, slot);
    return entry != nullptr ? *entry : std::nullopt;
}

DetailsReader::Slot* DetailsReader::find(StreamKind kind, int slot) {
    return slotOf(kind, slot, video_, audio_, subpicture_);
}

const DetailsReader::Slot* DetailsReader::find(StreamKind kind, int slot) const {
    return slotOf(kind, slot, video_, audio_, subpicture_);
}

std::optional<DetailsReader::Change>
DetailsReader::payload(StreamKind kind, int slot, StreamType type,
                       std::span<const std::uint8_t> substreamHeader, bool packetStart,
                       const std::uint8_t* data, std::size_t n) {
    Slot* s = find(kind, slot);
    if (s == nullptr) {
        return std::nullopt;
    }
    if (!s->type) {
        s->type = type;
    } else if (*s->type != type) {
        return std::nullopt; // another stream in the same slot: not mixed in
    }
    // Handled before the `complete` test, as units are counted to the end of the pass and not just
    // in the stream's first units.
    if (kind == StreamKind::Subpicture) {
        s->subpicture.feed({data, n});
        return std::nullopt;
    }
    if (s->complete) {
        return std::nullopt;
    }
    if (type == StreamType::Lpcm) {
        // The id, three bytes, then the LPCM header's three: its format byte is the fifth.
        constexpr std::size_t kFormatAt = 5;
        // The header belongs to the packet, so it is read once at the packet's start; reading it
        // at later stretches would count one packet several times towards kDetailsUnits.
        if (!packetStart || substreamHeader.size() <= kFormatAt) {
            return std::nullopt;
        }
        const std::uint8_t format = substreamHeader[kFormatAt];
        if (s->lpcmFormats.empty()) {
            // The first packet's format supplies the details. Later packets are only compared with
            // it, and the first one that differs is kept as the change.
            s->parsed.details = lpcmDetails(format);
        } else if (!s->parsed.changed && format != s->lpcmFormats.front()) {
            s->parsed.changed = lpcmDetails(format);
        }
        s->lpcmFormats.push_back(format);
        s->complete = s->lpcmFormats.size() >= kDetailsUnits;
    } else {
        // The subtraction cannot wrap: the head never grows past kDetailsHeadMost, and on reaching
        // it the slot is complete and returns earlier.
        s->head.insert(s->head.end(), data, data + std::min(n, kDetailsHeadMost - s->head.size()));
        // Parsed from the head's start on each call, replacing the former result, so a header
        // split between two stretches is read once its rest has arrived.
        s->parsed = kind == StreamKind::Video ? readVideoDetails(type, s->head)
                                              : readAudioDetails(type, s->head);
        // Nothing past the head is looked at: per-byte work stays in a stream's first units.
        s->complete = s->parsed.complete || s->head.size() >= kDetailsHeadMost;
        if (s->complete) {
            std::vector<std::uint8_t>().swap(s->head); // its room too, for the rest of the pass
        }
    }
    // The separate mark is needed because a parse of the longer head can report the same change
    // again.
    if (s->parsed.changed && !s->warned) {
        s->warned = true;
        return Change{s->parsed.details, *s->parsed.changed};
    }
    return std::nullopt;
}

// Not a sign that a subpicture slot has ended: payload returns before marking one complete.
bool DetailsReader::complete(StreamKind kind, int slot) const {
    const Slot* s = find(kind, slot);
    return s != nullptr && s->complete;
}

std::optional<StreamDetails> DetailsReader::details(StreamKind kind, int slot) const {
    const Slot* s = find(kind, slot);
    if (s == nullptr || !s->type) {
        return std::nullopt;
    }
    const StreamDetails d =
        kind == StreamKind::Subpicture ? s->subpicture.details() : s->parsed.details;
    // A stream none of whose headers could be read has no details, not a codec name alone.
    const bool stated = d.width || d.height || d.frameRate || d.scan || d.displayAspect ||
                        d.profile || d.level || d.channels || d.sampleRate || d.bitRate ||
                        d.bitsPerSample || d.form || (d.units && *d.units > 0);
    return stated ? std::optional(d) : std::nullopt;
}

} // namespace quorvel

namespace quorvel {

// Takes a snapshot of every slot through details, so slots that saw no stream, or none with a
// readable header, stay empty in the table.
DetailsTable DetailsReader::table() const {
    DetailsTable table;
    for (const StreamKind kind : {StreamKind::Video, StreamKind::Audio, StreamKind::Subpicture}) {
        for (int slot = 0; slot < kindInfo(kind).entries; ++slot) {
            if (std::optional<StreamDetails>* entry = table.find(kind, slot)) {
                *entry = details(kind, slot);
            }
        }
    }
    return table;
}

} // namespace quorvel
