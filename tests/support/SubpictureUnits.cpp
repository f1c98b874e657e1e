// The test's subpicture unit writer: run-length coding of both forms and the unit layout.
#include "tests/support/SubpictureUnits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvel::testmux {

namespace {

// Turns a picture into the bytes of a subpicture unit in one of two layouts, and can spread a unit
// over PES packets. A unit is built front to back in one vector: a header of zeros, two fields of
// run-length coded lines, then one or two control sequences. Sizes and offsets are known only once
// later parts exist, so they are patched in afterwards. Under the line coding, a small bit writer
// appends bits from the highest down and opens a new byte only when a bit needs it.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out_(out) {}
    void put(unsigned value, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (used_ == 0) {
                out_.push_back(0);
            }
            out_.back() =
                static_cast<std::uint8_t>(out_.back() | ((value >> i) & 1u) << (7 - used_));
            used_ = (used_ + 1) % 8;
        }
    }
    // The rest of the byte stays 0, since put() adds bytes as zeros; on a byte boundary nothing
    // changes.
    void align() { used_ = 0; }

private:
    std::vector<std::uint8_t>& out_;
    unsigned used_ = 0;
};

// 8-bit form: run flag, colour width flag, colour, then 3 bits (2-9) or 7 bits (10-136, 0 =
// to the line's end).
void run8(BitWriter& bits, unsigned colour, int length, bool toEnd) {
    // A single pixel gets flag 0 and no length. Twelve pixels of colour 5 give 1, 1, 00000101, 1,
    // 0000011: 18 bits.
    bits.put(length > 1 || toEnd ? 1 : 0, 1);
    const bool wide = colour > 3;
    bits.put(wide ? 1 : 0, 1);
    bits.put(colour, wide ? 8 : 2);
    if (toEnd) {
        bits.put(1, 1);
        bits.put(0, 7);
    } else if (length >= 10) {
        bits.put(1, 1);
        // Lengths 10 to 136 become 1 to 127, which keeps 0 free for the run to the line's end.
        bits.put(static_cast<unsigned>(length - 9), 7);
    } else if (length >= 2) {
        bits.put(0, 1);
        bits.put(static_cast<unsigned>(length - 2), 3);
    }
}

// 2-bit form: length and colour in 1, 2, 3 or 4 nibbles; length 0 in four nibbles fills the
// line.
void run2(BitWriter& bits, unsigned colour, int length, bool toEnd) {
    // The colour must be 0 to 3, or it would run into the length bits. The leading zero bits tell
    // a reader how many nibbles to take: 17 pixels of colour 2 give 17 << 2 | 2 = 0x46, written as
    // the nibbles 0, 4, 6.
    const auto code = static_cast<unsigned>(toEnd ? 0 : length) << 2 | colour;
    const unsigned nibbles = toEnd || length >= 64 ? 4 : length >= 16 ? 3 : length >= 4 ? 2 : 1;
    bits.put(code, nibbles * 4);
}

void encodeLine(std::vector<std::uint8_t>& out, const SpuPicture& picture, int row) {
    BitWriter bits(out);
    // The longest run one code holds. A longer one is cut and its rest is coded by the next turn
    // of the loop: 300 pixels become 136, 136 and 28 in the 8-bit form, or 255 and 45 in the 2-bit
    // form.
    const int most = picture.twoBit ? 255 : 136;
    int x = 0;
    while (x < picture.width) {
        const unsigned colour = picture.at(x, row);
        int length = 1;
        while (x + length < picture.width && picture.at(x + length, row) == colour) {
            ++length;
        }
        // Only rows divisible by 3 use the code for a run to the line's end, the others spell the
        // length out. Both ways thus occur in both fields: rows 0 and 6 are in the top one, 3 and
        // 9 in the bottom one.
        const bool toEnd = x + length == picture.width && length >= 10 && (row % 3 == 0);
        const int take = toEnd ? length : std::min(length, most);
        (picture.twoBit ? run2 : run8)(bits, colour, take, toEnd);
        x += take;
    }
    bits.align();
}

void put16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put32(std::vector<std::uint8_t>& out, std::size_t value) {
    put16(out, static_cast<unsigned>(value >> 16));
    put16(out, static_cast<unsigned>(value & 0xFFFF));
}

void set16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
    out[at] = static_cast<std::uint8_t>(value >> 8);
    out[at + 1] = static_cast<std::uint8_t>(value);
}

// Command 05 or 85 and the area: x1, x2, y1, y2 in 12 bits each.
void putArea(std::vector<std::uint8_t>& out, std::uint8_t command, const SpuPicture& picture) {
    // The corners are inclusive, hence the - 1, and must fit 12 bits: a larger x2 would spill into
    // x1's low nibble. With x 0 and width 1920, x2 is 1919 (0x77F) and the bytes are 00 07 7F.
    const auto x2 = static_cast<unsigned>(picture.x + picture.width - 1);
    const auto y2 = static_cast<unsigned>(picture.y + picture.height - 1);
    const auto x1 = static_cast<unsigned>(picture.x);
    const auto y1 = static_cast<unsigned>(picture.y);
    out.insert(out.end(), {command, static_cast<std::uint8_t>(x1 >> 4),
                           static_cast<std::uint8_t>((x1 & 0x0F) << 4 | x2 >> 8),
                           static_cast<std::uint8_t>(x2), static_cast<std::uint8_t>(y1 >> 4),
                           static_cast<std::uint8_t>((y1 & 0x0F) << 4 | y2 >> 8),
                           static_cast<std::uint8_t>(y2)});
}

// Four nibbles, the last value's first: the 2-bit form's colour and contrast commands.
void putNibbles(std::vector<std::uint8_t>& out, const std::array<std::uint8_t, 4>& v) {
    out.push_back(static_cast<std::uint8_t>(v[3] << 4 | v[2]));
    out.push_back(static_cast<std::uint8_t>(v[1] << 4 | v[0]));
}

void set32(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

} // namespace

// One generator, stepped in a fixed order, supplies all the values, so equal arguments give equal
// pictures. An added or moved call to next() changes what comes after it.
SpuPicture patternPicture(std::uint32_t seed, int x, int y, int width, int height) {
    SpuPicture picture;
    picture.x = x;
    picture.y = y;
    picture.width = width;
    picture.height = height;
    std::uint32_t state = seed * 2654435761u + 1;
    const auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (std::size_t i = 0; i < picture.palette.size(); ++i) {
        picture.palette[i] = {static_cast<std::uint8_t>(40 + next() % 180),
                              static_cast<std::uint8_t>(64 + next() % 128),
                              static_cast<std::uint8_t>(64 + next() % 128),
                              static_cast<std::uint8_t>(i % 5 == 4 ? 128 : 0)};
    }
    picture.palette[0].contrast = 255; // the background shows nothing
    // Lengths on both sides of the 8-bit code's limits, 9 and 10, 136 and 137; 300 is more than
    // one code of either form can spell out.
    static constexpr int kRuns[] = {1, 2, 3, 9, 10, 17, 64, 136, 137, 300};
    picture.pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        int px = 0;
        std::size_t k = next() % std::size(kRuns);
        while (px < width) {
            const int length = std::min(kRuns[k++ % std::size(kRuns)], width - px);
            const auto colour =
                static_cast<std::uint8_t>(next() % 3 == 0 ? next() % 4 : next() % 256);
            picture.pixels.insert(picture.pixels.end(), static_cast<std::size_t>(length), colour);
            px += length;
        }
    }
    return picture;
}

// Header bytes 2 to 5 take the unit's size and 6 to 9 the offset of the first control sequence;
// bytes 0 and 1 stay 0. Offsets count from the unit's first byte.
std::vector<std::uint8_t> spuBytes(const SpuPicture& picture) {
    std::vector<std::uint8_t> out(10, 0);
    const std::size_t top = out.size();
    for (int row = 0; row < picture.height; row += 2) {
        encodeLine(out, picture, row);
    }
    const std::size_t bottom = out.size();
    for (int row = 1; row < picture.height; row += 2) {
        encodeLine(out, picture, row);
    }
    if (bottom == out.size()) {
        out.push_back(0); // a one-line picture: its empty bottom field still needs a byte
    }

    const std::size_t first = out.size();
    set32(out, 6, first);
    put16(out, picture.startDelay);
    // A sequence that names itself as the next one is the last. This is written first and changed
    // at nextAt only if a stop sequence follows.
    const std::size_t nextAt = out.size();
    put32(out, first);
    out.push_back(picture.forced ? 0x00 : 0x01);
    out.push_back(0x83);
    for (const SpuColour& c : picture.palette) {
        out.insert(out.end(), {c.Y, c.Cr, c.Cb});
    }
    if (picture.twoBit) {
        out.push_back(0x03);
        putNibbles(out, picture.colours2);
        out.push_back(0x04);
        putNibbles(out, picture.contrast2);
    } else {
        out.push_back(0x84);
        for (const SpuColour& c : picture.palette) {
            out.push_back(c.contrast);
        }
    }
    putArea(out, 0x85, picture);
    out.push_back(0x86);
    put32(out, top);
    put32(out, bottom);
    out.push_back(0xFF);
    if (picture.stopDelay) {
        const std::size_t second = out.size();
        set32(out, nextAt, second);
        put16(out, *picture.stopDelay);
        put32(out, second);
        out.push_back(0x02);
        out.push_back(0xFF);
    }
    set32(out, 2, out.size());
    return out;
}

std::vector<std::uint8_t> dvdSpuBytes(const SpuPicture& picture) {
    SpuPicture twoBit = picture;
    twoBit.twoBit = true;
    std::vector<std::uint8_t> out(4, 0);
    // Indexed by field, 0 top and 1 bottom, not by storage order, so the offsets go out top first
    // even when the bottom field is stored first.
    std::array<std::size_t, 2> fieldAt{};
    for (const int field : picture.bottomFieldFirst ? std::array{1, 0} : std::array{0, 1}) {
        fieldAt[static_cast<std::size_t>(field)] = out.size();
        for (int row = field; row < picture.height; row += 2) {
            encodeLine(out, twoBit, row);
        }
    }
    if (fieldAt[1] == out.size()) {
        out.push_back(0); // a one-line picture: its empty bottom field still needs a byte
    }

    const std::size_t first = out.size();
    set16(out, 2, first);
    put16(out, picture.startDelay);
    const std::size_t nextAt = out.size();
    put16(out, static_cast<unsigned>(first));
    out.push_back(picture.forced ? 0x00 : 0x01);
    out.push_back(0x03);
    putNibbles(out, picture.colours2);
    out.push_back(0x04);
    putNibbles(out, picture.contrast2);
    putArea(out, 0x05, picture);
    out.push_back(0x06);
    put16(out, static_cast<unsigned>(fieldAt[0]));
    put16(out, static_cast<unsigned>(fieldAt[1]));
    out.push_back(0xFF);
    if (picture.stopDelay) {
        const std::size_t second = out.size();
        set16(out, nextAt, second);
        put16(out, *picture.stopDelay);
        put16(out, static_cast<unsigned>(second));
        out.push_back(0x02);
        out.push_back(0xFF);
    }
    // put16 and set16 drop higher bits, so offsets above may already be cut. They all lie below
    // the unit's size, so this one check covers them.
    if (out.size() > 0xFFFF) {
        throw std::length_error("a DVD-form unit holds at most 65535 bytes");
    }
    set16(out, 0, out.size());
    return out;
}

std::array<SpuColour, 16> defaultDvdPalette() {
    std::array<SpuColour, 16> palette{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // Entry 15 is 255 and gives 16 + 219 = 235; entry 8 is 136 and gives 132.8, rounded to
        // 133.
        const double grey = 17.0 * static_cast<double>(i);
        palette[i] = {static_cast<std::uint8_t>(std::lround(16 + grey * 219 / 255)), 128, 128, 0};
    }
    return palette;
}

SpuPicture dvdShownPicture(const SpuPicture& picture) {
    SpuPicture shown = picture;
    shown.twoBit = false;
    const std::array<SpuColour, 16> greys = defaultDvdPalette();
    for (std::size_t v = 0; v < 4; ++v) {
        shown.palette[v] = greys[picture.colours2[v] & 0x0F];
        // Turns opacity into a contrast where 0 is opaque: 15 gives 0, 8 gives 119, 0 gives 255.
        // It must follow the line above, which overwrites the whole entry.
        shown.palette[v].contrast = static_cast<std::uint8_t>(255 - 17 * picture.contrast2[v]);
    }
    return shown;
}

// piece must be at least 1, since the loop advances by it. A unit of 5000 bytes with piece 2000
// goes out as 2000, 2000 and 1000; an empty unit writes nothing.
void muxSpu(Muxer& mux, std::uint8_t substreamId, std::span<const std::uint8_t> unit,
            std::uint64_t pts, std::size_t piece) {
    for (std::size_t done = 0; done < unit.size(); done += piece) {
        mux.packHeader();
        PesOptions options;
        options.given = unit.subspan(done, std::min(piece, unit.size() - done));
        if (done == 0) {
            options.ptsAt(pts);
        } else {
            options.noTimestamps();
        }
        mux.pes({0xBD, substreamId}, options.given, options);
    }
}

} // namespace quorvel::testmux
