// Reading subpicture units in the HD and the DVD form: the control sequences, the palette
// and the run-length coded fields, every read checked against the unit's end.
#include "outputs/Subpicture.h"

#include "outputs/PgsRunCode.h"

#include "engine/BitReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quorvel {

namespace {

std::uint32_t u16At(std::span<const std::uint8_t> b, std::size_t at) {
    return bigEndianAt(b, at, 2);
}

std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at) {
    return bigEndianAt(b, at, 4);
}

// Bits from a field's first byte on, most significant first, held in a 64-bit reservoir:
// a refill tops it up to 56 bits at least in one load, enough for three codes (the longest
// takes 18 bits), so that a code's place depends on the last code's length by shifts alone
// and the load, whose address waits for those lengths, is paid once for three codes.
class FieldBits {
public:
    static constexpr unsigned kAfterRefill = 56;

    FieldBits(std::span<const std::uint8_t> unit, std::size_t start)
        : data_(unit.data()), size_(unit.size()), next_(start) {}

    void refill() {
        std::uint64_t word = 0;
        if (next_ + 8 <= size_) {
            std::memcpy(&word, data_ + next_, sizeof word);
            if constexpr (std::endian::native == std::endian::little) {
                word = __builtin_bswap64(word);
            }
        } else {
            // Zeros past the unit's end.
            for (std::size_t i = next_; i < next_ + 8; ++i) {
                word = word << 8 | (i < size_ ? data_[i] : 0u);
            }
        }
        // Below the reservoir's count lie zeros shifted in, or the very bits that follow,
        // loaded before: or-ing the next bits in leaves them right either way, and only the
        // whole bytes taken in are counted.
        reservoir_ |= word >> count_;
        next_ += (63 - count_) / 8;
        count_ |= kAfterRefill;
    }
    // The next 32 bits; at least as many as the reservoir counts are the unit's.
    std::uint32_t window() const { return static_cast<std::uint32_t>(reservoir_ >> 32); }
    std::uint64_t reservoir() const { return reservoir_; }
    // No more than the reservoir counts.
    void skip(unsigned count) {
        reservoir_ <<= count;
        count_ -= count;
    }
    // The bits before the next byte's first are those of the byte that ends the reservoir.
    void alignToByte() { skip(count_ % 8); }
    // The codes stepped over reach past the unit's end.
    bool overrun() const { return next_ * 8 - count_ > size_ * 8; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_; // the first byte not yet in the reservoir
    std::uint64_t reservoir_ = 0;
    unsigned count_ = 0;
};

// A run as its code gives it: a length, or the rest of the line.
struct Code {
    int length;
    std::uint8_t colour;
    bool toLineEnd;
};

// What the first 11 bits of an 8-bit form code say: all but the value of its length field.
struct Code8 {
    std::uint8_t bits; // the whole code's
    std::uint8_t colour;
    std::uint8_t lengthBits; // 0 (a single pixel), 3 or 7: the field that ends the code
    std::uint8_t base;       // the length of a field of 0: 1, 2, or 9 (then the line's rest)
};

constexpr Code8 code8(unsigned bits, std::uint8_t colour, unsigned lengthBits, unsigned base) {
    return {static_cast<std::uint8_t>(bits), colour, static_cast<std::uint8_t>(lengthBits),
            static_cast<std::uint8_t>(base)};
}

// The 8-bit form: run flag, colour width flag, colour (2 or 8 bits), then, with a run, the
// length: 3 bits for 2-9 pixels or 7 bits for 10-136, where 0 fills the line. The flags,
// the colour and the length field's place all lie in a code's first 11 bits, so that one
// look-up on them stands for the tests of each flag in turn.
constexpr std::array<Code8, 2048> makeCode8Table() {
    std::array<Code8, 2048> table{};
    for (unsigned prefix = 0; prefix < table.size(); ++prefix) {
        const std::uint32_t code = prefix << 21; // at the top, as in a window
        const bool hasRun = code >> 31 != 0;
        const unsigned colourBits = (code >> 30 & 1) != 0 ? 8 : 2;
        const auto colour = static_cast<std::uint8_t>(code << 2 >> (32 - colourBits));
        const unsigned lengthFlagAt = 2 + colourBits;
        const bool longer = code << lengthFlagAt >> 31 != 0;
        table[prefix] = !hasRun  ? code8(lengthFlagAt, colour, 0, 1)
                        : longer ? code8(lengthFlagAt + 1 + 7, colour, 7, 9)
                                 : code8(lengthFlagAt + 1 + 3, colour, 3, 2);
    }
    return table;
}
constexpr std::array<Code8, 2048> kCode8 = makeCode8Table();

inline Code run8(FieldBits& bits) {
    const std::uint64_t word = bits.reservoir();
    const Code8 code = kCode8[word >> 53];
    // Shifted down in two steps, so that a field of no bits gives 0.
    const unsigned fieldAt = code.bits - code.lengthBits;
    const auto field = static_cast<unsigned>(word << fieldAt >> (63 - code.lengthBits) >> 1);
    bits.skip(code.bits);
    const unsigned toLineEnd =
        static_cast<unsigned>(code.lengthBits == 7) & static_cast<unsigned>(field == 0);
    return {static_cast<int>(code.base + field), code.colour, toLineEnd != 0};
}

// One run of the 2-bit form: a code of 1 to 4 nibbles, length above the two colour bits; a
// code below 4 fills the line. The nibbles a code takes follow from its leading zeros: a
// value of one, two or three nibbles below 4, 16 or 64 asks for one more.
inline Code run2(FieldBits& bits) {
    const std::uint32_t code = bits.window();
    const unsigned nibbles = 1 + static_cast<unsigned>(code >> 30 == 0) +
                             static_cast<unsigned>(code >> 28 == 0) +
                             static_cast<unsigned>(code >> 26 == 0);
    const unsigned value = code >> (32 - 4 * nibbles);
    bits.skip(4 * nibbles);
    return {static_cast<int>(value >> 2), static_cast<std::uint8_t>(value & 3), value < 4};
}

// Why a line cannot be read.
enum class LineFault { None, PastTheUnit, PastTheLine };

std::string lineFaultText(LineFault fault, int row) {
    return fault == LineFault::PastTheUnit ? "its pixel data runs past the unit's end"
                                           : "a run passes the end of line " + std::to_string(row);
}

// Decodes a line `width` pixels wide from `bits`, handing each run to `put(x, length,
// colour)`, and steps on to the byte that starts the next line.
template <bool eightBit, typename Put>
LineFault decodeLine(FieldBits& fieldBits, int width, Put&& put) {
    // Read from a copy of its own: a run handed on may be written through a byte pointer,
    // which, as far as the compiler knows, could change the caller's reader.
    FieldBits bits = fieldBits;
    const auto done = [&fieldBits, &bits](LineFault fault) {
        fieldBits = bits;
        return fault;
    };
    // Codes past the unit's end read zeros, which never give a run past the line's end (one
    // pixel in the 8-bit form, the line's rest in the 2-bit form): whether the codes reached
    // past the unit is asked once a line, and before telling that a run passes the line's
    // end, which a code cut short by the unit's end may do.
    int x = 0;
    while (x < width) {
        bits.refill();
        // A refill holds three codes of either form.
        for (int i = 0; i < 3 && x < width; ++i) {
            Code code = eightBit ? run8(bits) : run2(bits);
            const int left = width - x;
            if (code.toLineEnd) {
                code.length = left;
            }
            if (code.length > left) {
                return done(bits.overrun() ? LineFault::PastTheUnit : LineFault::PastTheLine);
            }
            put(x, code.length, code.colour);
            x += code.length;
        }
    }
    bits.alignToByte();
    return done(bits.overrun() ? LineFault::PastTheUnit : LineFault::None);
}

// Decodes every second row from `row` of a width x height picture, starting at `start`,
// handing each run to `put(row, x, length, colour)`. Gives the reason it fails.
template <bool eightBit, typename Put>
std::string decodeField(std::span<const std::uint8_t> unit, std::size_t start, int width,
                        int height, int row, Put put) {
    FieldBits bits(unit, start);
    for (; row < height; row += 2) {
        const LineFault fault =
            decodeLine<eightBit>(bits, width, [&put, row](int x, int length, std::uint8_t colour) {
                put(row, x, length, colour);
            });
        if (fault != LineFault::None) {
            return lineFaultText(fault, row);
        }
    }
    return {};
}

template <typename Put>
std::string decodeField(std::span<const std::uint8_t> unit, std::size_t start, bool eightBit,
                        const SubpicturePicture& picture, int row, Put put) {
    return eightBit ? decodeField<true>(unit, start, picture.width, picture.height, row, put)
                    : decodeField<false>(unit, start, picture.width, picture.height, row, put);
}

std::string decodeFieldPixels(std::span<const std::uint8_t> unit, std::size_t start, bool eightBit,
                              SubpicturePicture& picture, int row) {
    const auto width = static_cast<std::size_t>(picture.width);
    std::uint8_t* pixels = picture.pixels.data();
    return decodeField(unit, start, eightBit, picture, row,
                       [pixels, width](int y, int x, int length, std::uint8_t colour) {
                           std::fill_n(pixels + static_cast<std::size_t>(y) * width +
                                           static_cast<std::size_t>(x),
                                       length, colour);
                       });
}

std::string decodeFieldRuns(std::span<const std::uint8_t> unit, std::size_t start, bool eightBit,
                            SubpicturePicture& picture, int row) {
    std::vector<PixelRun>& runs = picture.fieldRuns[static_cast<std::size_t>(row)];
    // A code takes four bits at least and gives a pixel at least: room for every run at once.
    const auto lines = static_cast<std::size_t>(picture.height - row + 1) / 2;
    runs.reserve(
        std::min((unit.size() - start) * 2, lines * static_cast<std::size_t>(picture.width)));
    return decodeField(
        unit, start, eightBit, picture, row, [&runs](int, int x, int length, std::uint8_t colour) {
            // Codes of one colour side by side make one run, as they would
            // in pixels.
            if (x != 0 && runs.back().colour == colour) {
                runs.back().length = static_cast<std::uint16_t>(runs.back().length + length);
            } else {
                runs.push_back({static_cast<std::uint16_t>(length), colour});
            }
        });
}

// A line is at most 4096 pixels wide (its ends are 12-bit fields): one PGS code holds any run.
constexpr int kMostWidth = 4096;
static_assert(kPgsRunMax >= kMostWidth);

// A line's runs coded as PGS codes as they are read: a run is coded once a code of another
// colour, or the line's end, shows where it ends.
class PgsLineCoder {
public:
    explicit PgsLineCoder(std::uint8_t* out) : out_(out) {}

    void operator()(int x, int length, std::uint8_t colour) {
        if (x != 0 && colour == colour_) {
            length_ += static_cast<unsigned>(length);
            return;
        }
        if (x != 0) {
            out_ = putPgsRun(out_, colour_, length_);
        }
        colour_ = colour;
        length_ = static_cast<unsigned>(length);
    }
    // After the line's last run: gives the end of its codes.
    std::uint8_t* finish() {
        std::uint8_t* end = putPgsRun(out_, colour_, length_);
        *end++ = 0;
        *end++ = 0;
        return end;
    }

private:
    std::uint8_t* out_;
    std::uint8_t colour_ = 0;
    unsigned length_ = 0;
};

// Both fields read a line at a time in turn, so that the lines come in the picture's order.
// The fault told is the one that reading the fields one after the other meets first: the top
// field's, wherever it lies, else the bottom field's.
template <bool eightBit>
std::string decodePgsLines(std::span<const std::uint8_t> unit,
                           const std::array<std::uint32_t, 2>& starts, SubpicturePicture& picture) {
    std::array<FieldBits, 2> bits{FieldBits(unit, starts[0]), FieldBits(unit, starts[1])};
    if constexpr (eightBit) {
        // Between two units a demux pass streams megabytes through the caches: the look-up
        // table is brought back all at once rather than a miss at a time in the codes' chain.
        const auto* table = reinterpret_cast<const char*>(kCode8.data());
        for (std::size_t at = 0; at < sizeof kCode8; at += 64) {
            __builtin_prefetch(table + at);
        }
    }
    std::vector<std::uint8_t>& out = picture.pgsLines;
    // A code per pixel at most, then the line's end.
    const std::size_t lineMost = kPgsRunCodeMost * static_cast<std::size_t>(picture.width) + 2;
    // The lines are coded in place: the vector is made longer ahead of them (at first by a
    // guess that spares most growing: a code takes a byte or two, and two to four bytes once
    // coded), and cut to what they took at the end.
    out.resize(unit.size() * 2 + lineMost);
    std::size_t used = 0;
    std::string bottomFault;
    for (int row = 0; row < picture.height; ++row) {
        const auto field = static_cast<std::size_t>(row & 1);
        if (field == 1 && !bottomFault.empty()) {
            continue;
        }
        if (out.size() - used < lineMost) {
            out.resize(std::max(out.size() * 2, used + lineMost));
        }
        PgsLineCoder coder(out.data() + used);
        const LineFault fault = decodeLine<eightBit>(bits[field], picture.width, coder);
        if (fault != LineFault::None) {
            if (field == 0) {
                return lineFaultText(fault, row);
            }
            bottomFault = lineFaultText(fault, row);
        } else if (bottomFault.empty()) {
            used = static_cast<std::size_t>(coder.finish() - out.data());
        }
    }
    out.resize(used);
    return bottomFault;
}

struct Commands {
    bool areaTwoBit = false; // the display area came by the DVD form's command
    std::optional<std::uint32_t> start;
    std::optional<std::uint32_t> stop;
    bool forced = false;
    std::optional<std::size_t> palette; // 768 bytes of Y, Cr, Cb from here
    std::optional<std::size_t> contrast256;
    std::optional<std::array<std::uint8_t, 2>> colours2; // the 2-bit form's four indices
    std::optional<std::array<std::uint8_t, 2>> contrast2;
    std::optional<std::array<int, 4>> area; // x1, x2, y1, y2
    std::optional<std::array<std::uint32_t, 2>> fields;
};

// The commands of a control sequence, each with the bytes of its arguments and what a unit
// that cuts them short is told by. A command not listed ends the sequence.
struct CommandShape {
    std::uint8_t command;
    std::size_t argumentBytes;
    const char* cutShort;
};
constexpr const char* kCommandCut = "a command runs past the unit's end";
constexpr const char* kAreaCut = "its display area runs past the unit's end";
constexpr const char* kOffsetsCut = "its pixel data offsets run past the unit's end";
constexpr std::array<CommandShape, 11> kCommandShapes{{
    {0x00, 0, kCommandCut}, // forced start
    {0x01, 0, kCommandCut}, // start
    {0x02, 0, kCommandCut}, // stop
    {0x03, 2, kCommandCut}, // the 2-bit form's colours
    {0x04, 2, kCommandCut}, // the 2-bit form's contrast
    {0x05, 6, kAreaCut},
    {0x06, 4, kOffsetsCut},
    {0x83, 768, "its palette runs past the unit's end"},
    {0x84, 256, "its contrast table runs past the unit's end"},
    {0x85, 6, kAreaCut},
    {0x86, 8, kOffsetsCut},
}};

const CommandShape* commandShape(std::uint8_t command) {
    for (const CommandShape& shape : kCommandShapes) {
        if (shape.command == command) {
            return &shape;
        }
    }
    return nullptr;
}

// Reads the commands of the sequence whose first command is at `pos`. An unknown command
// (the DVD form's rarely used 07, which changes colours within the area, among them) ends
// the sequence's commands, as it does in other readers of these units; so does 0xFF, their
// end. Either form's commands are taken in either form, as other readers take them.
std::string readCommands(std::span<const std::uint8_t> unit, std::size_t pos, std::uint32_t delay,
                         Commands& found) {
    while (pos < unit.size()) {
        const std::uint8_t command = unit[pos++];
        const CommandShape* shape = commandShape(command);
        if (shape == nullptr) {
            return {};
        }
        if (unit.size() - pos < shape->argumentBytes) {
            return shape->cutShort;
        }
        switch (command) {
        case 0x00:
        case 0x01:
            if (!found.start) {
                found.start = delay;
            }
            found.forced = found.forced || command == 0x00;
            break;
        case 0x02:
            if (!found.stop) {
                found.stop = delay;
            }
            break;
        case 0x03:
        case 0x04:
            (command == 0x03 ? found.colours2 : found.contrast2) =
                std::array<std::uint8_t, 2>{unit[pos], unit[pos + 1]};
            break;
        case 0x83:
            found.palette = pos;
            break;
        case 0x84:
            found.contrast256 = pos;
            break;
        case 0x05:
        case 0x85:
            found.areaTwoBit = command == 0x05;
            found.area = std::array<int, 4>{unit[pos] << 4 | unit[pos + 1] >> 4,
                                            (unit[pos + 1] & 0x0F) << 8 | unit[pos + 2],
                                            unit[pos + 3] << 4 | unit[pos + 4] >> 4,
                                            (unit[pos + 4] & 0x0F) << 8 | unit[pos + 5]};
            break;
        case 0x86:
            found.fields = std::array<std::uint32_t, 2>{u32At(unit, pos), u32At(unit, pos + 4)};
            break;
        case 0x06:
            found.fields = std::array<std::uint32_t, 2>{u16At(unit, pos), u16At(unit, pos + 2)};
            break;
        default:
            break;
        }
        pos += shape->argumentBytes;
    }
    return "a control sequence has no end";
}

// Where the two forms differ. The HD form: u16 0, u32 size, u32 offset of the first control
// sequence; a sequence: u16 delay, u32 offset of the next, commands. The DVD form: u16 size,
// u16 offset of the first sequence; a sequence: u16 delay, u16 offset of the next, commands.
struct UnitLayout {
    bool dvd;
    std::size_t firstSequenceAt;
    std::size_t header;       // the bytes before the first field
    std::size_t sequenceHead; // a sequence's bytes before its commands

    std::size_t offset(std::span<const std::uint8_t> unit, std::size_t at) const {
        return dvd ? u16At(unit, at) : u32At(unit, at);
    }
};

UnitLayout unitLayout(std::span<const std::uint8_t> unit) {
    if (unit.size() >= 2 && u16At(unit, 0) != 0) {
        return {true, 2, 4, 4};
    }
    return {false, 6, 10, 6};
}

// A unit of the 2-bit form picks its four colours by index from a palette of sixteen that
// the disc keeps elsewhere (a DVD keeps it in its program chain; the HD DVD playlist has
// none for them) unless it brings a palette of its own. Without it, what an index meant is
// not known, so the default is neutral: sixteen greys from black (0) to white (15), evenly
// spaced (entry i is the RGB grey 17 i), in YCrCb as a disc's palette is. Greys keep every
// index apart from the others and never show a hue the disc did not mean, and the unit's
// own contrast command, which it does carry, still makes its background transparent.
// (ffmpeg, given no palette, guesses greys too, but anew for each unit from the entries it
// finds opaque.)
constexpr std::array<PaletteEntry, 16> makeDefaultPalette() {
    std::array<PaletteEntry, 16> palette{};
    for (unsigned i = 0; i < palette.size(); ++i) {
        // Studio range: RGB grey g is Y = 16 + 219 g / 255, rounded; g = 17 i.
        palette[i] = {static_cast<std::uint8_t>(16 + (i * 219 * 2 + 15) / 30), 128, 128, 255};
    }
    return palette;
}
constexpr std::array<PaletteEntry, 16> kDefaultPalette = makeDefaultPalette();
static_assert(kDefaultPalette[0].Y == 16 && kDefaultPalette[15].Y == 235);

} // namespace

std::optional<SpuSize> subpictureUnitSize(std::span<const std::uint8_t> start) {
    if (start.size() < kSpuSizeFieldEnd) {
        return std::nullopt;
    }
    SpuSize size;
    if (const std::uint32_t dvdSize = u16At(start, 0); dvdSize != 0) {
        size.bytes = dvdSize;
        // Its header, a sequence's head and one command: fewer are no unit, and the six
        // bytes taken to read the size would already reach into the next one.
        if (dvdSize < 9) {
            size.error = "it declares " + std::to_string(dvdSize) +
                         " bytes, less than its header and a control sequence";
        }
        return size;
    }
    size.bytes = u32At(start, 2);
    if (size.bytes < 10) {
        size.error = "it declares " + std::to_string(size.bytes) + " bytes, less than its header";
    } else if (size.bytes > kSpuMaxSize) {
        size.error = "it declares " + std::to_string(size.bytes) + " bytes, over the limit of " +
                     std::to_string(kSpuMaxSize);
    }
    return size;
}

std::variant<SubpicturePicture, std::string>
decodeSubpictureUnit(std::span<const std::uint8_t> unit, PictureForm form) {
    const UnitLayout layout = unitLayout(unit);
    if (unit.size() < layout.header) {
        return std::string("it is shorter than its header");
    }
    Commands found;
    std::size_t sequence = layout.offset(unit, layout.firstSequenceAt);
    for (;;) {
        if (sequence < layout.header || sequence > unit.size() - layout.sequenceHead) {
            return std::string("a control sequence offset points outside the unit");
        }
        const std::uint32_t delay = u16At(unit, sequence) * kSpuDelayTicks;
        const std::size_t next = layout.offset(unit, sequence + 2);
        if (std::string error = readCommands(unit, sequence + layout.sequenceHead, delay, found);
            !error.empty()) {
            return error;
        }
        if (next == sequence) {
            break;
        }
        if (next < sequence) {
            return std::string("a control sequence points back to an earlier one");
        }
        sequence = next;
    }
    if (!found.start) {
        return std::string("it has no start command");
    }
    if (!found.area || !found.fields) {
        return std::string(found.area ? "it has no pixel data offsets" : "it has no display area");
    }
    // The DVD form knows runs of two bits only; in the HD form the colour command or the
    // DVD form's display area command asks for them.
    const bool eightBit = !layout.dvd && !found.colours2 && !found.areaTwoBit;
    if (eightBit && !found.palette) {
        return std::string("it has no palette");
    }
    const auto [x1, x2, y1, y2] = *found.area;
    if (x2 < x1 || y2 < y1) {
        return std::string("its display area ends before it starts");
    }
    for (const std::uint32_t field : *found.fields) {
        if (field < layout.header || field >= unit.size()) {
            return std::string("a pixel data offset points outside the unit");
        }
    }

    SubpicturePicture picture;
    picture.x = x1;
    picture.y = y1;
    picture.width = x2 - x1 + 1;
    picture.height = y2 - y1 + 1;
    picture.forced = found.forced;
    picture.startTicks = *found.start;
    picture.stopTicks = found.stop;
    picture.form = form;
    if (form == PictureForm::Pixels) {
        picture.pixels.assign(
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 0);
    }
    const auto entry = [&](std::size_t index) {
        const std::size_t at = *found.palette + index * 3;
        return PaletteEntry{unit[at], unit[at + 1], unit[at + 2], 255};
    };
    if (eightBit) {
        for (std::size_t i = 0; i < 256; ++i) {
            picture.palette[i] = entry(i);
            // The contrast counts transparency: 0 is opaque.
            const std::uint8_t contrast = found.contrast256 ? unit[*found.contrast256 + i] : 0;
            picture.palette[i].alpha = static_cast<std::uint8_t>(255 - contrast);
        }
    } else {
        // Pixel value p takes the p-th nibble from the low end: background, pattern, then
        // the two emphasis colours; its contrast nibble counts opacity (15 opaque). Without
        // a colour command value p shows entry p, without a contrast command it is opaque.
        const auto nibble = [](const std::array<std::uint8_t, 2>& pair, unsigned p) {
            const std::uint8_t byte = pair[1 - p / 2];
            return static_cast<unsigned>(p % 2 == 0 ? byte & 0x0F : byte >> 4);
        };
        const std::array<std::uint8_t, 2> colours =
            found.colours2.value_or(std::array<std::uint8_t, 2>{0x32, 0x10});
        for (unsigned p = 0; p < 4; ++p) {
            const unsigned index = nibble(colours, p);
            picture.palette[p] = found.palette ? entry(index) : kDefaultPalette[index];
            picture.palette[p].alpha =
                static_cast<std::uint8_t>(found.contrast2 ? nibble(*found.contrast2, p) * 17 : 255);
        }
    }
    if (form == PictureForm::PgsLines) {
        std::string error = eightBit ? decodePgsLines<true>(unit, *found.fields, picture)
                                     : decodePgsLines<false>(unit, *found.fields, picture);
        if (!error.empty()) {
            return error;
        }
        return picture;
    }
    for (int field = 0; field < 2; ++field) {
        const std::size_t start = (*found.fields)[static_cast<std::size_t>(field)];
        std::string error = form == PictureForm::Pixels
                                ? decodeFieldPixels(unit, start, eightBit, picture, field)
                                : decodeFieldRuns(unit, start, eightBit, picture, field);
        if (!error.empty()) {
            return error;
        }
    }
    return picture;
}

} // namespace quorvel
