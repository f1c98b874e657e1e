// Reading HD DVD subpicture units: the control sequences, the palette and the run-length
// coded fields, every read checked against the unit's end.
#include "outputs/Subpicture.h"

#include <algorithm>

namespace quorvel {

namespace {

std::uint32_t u16At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] << 8 | b[at + 1]);
}

std::uint32_t u32At(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// Bits from a field's first byte to the unit's end, most significant first. Reading past the
// end sets `overrun` and gives zeros.
class FieldBits {
public:
    FieldBits(std::span<const std::uint8_t> unit, std::size_t start)
        : unit_(unit), bit_(start * 8) {}

    // At most 8 bits, so that they lie within two bytes.
    unsigned get(unsigned count) {
        if (bit_ + count > unit_.size() * 8) {
            overrun = true;
            return 0;
        }
        const std::size_t byte = bit_ / 8;
        const unsigned two = static_cast<unsigned>(unit_[byte]) << 8 |
                             (byte + 1 < unit_.size() ? unit_[byte + 1] : 0u);
        const unsigned shift = 16 - static_cast<unsigned>(bit_ % 8) - count;
        bit_ += count;
        return two >> shift & ((1u << count) - 1);
    }
    void alignToByte() { bit_ = (bit_ + 7) / 8 * 8; }

    bool overrun = false;

private:
    std::span<const std::uint8_t> unit_;
    std::size_t bit_;
};

constexpr int kToLineEnd = -1;

// One run of the 8-bit form: run flag, colour width flag, colour (2 or 8 bits), then the
// length: 3 bits for 2-9 pixels or 7 bits for 10-136, where 0 fills the line.
int run8(FieldBits& bits, unsigned& colour) {
    const bool hasRun = bits.get(1) != 0;
    colour = bits.get(bits.get(1) != 0 ? 8 : 2);
    if (!hasRun) {
        return 1;
    }
    if (bits.get(1) != 0) {
        const unsigned length = bits.get(7);
        return length == 0 ? kToLineEnd : static_cast<int>(length) + 9;
    }
    return static_cast<int>(bits.get(3)) + 2;
}

// One run of the 2-bit form: a code of 1 to 4 nibbles, length above the two colour bits; a
// code below 4 fills the line.
int run2(FieldBits& bits, unsigned& colour) {
    unsigned value = 0;
    for (unsigned limit = 1; value < limit && limit <= 0x40; limit <<= 2) {
        value = value << 4 | bits.get(4);
    }
    colour = value & 3;
    return value < 4 ? kToLineEnd : static_cast<int>(value >> 2);
}

// Decodes every second row from `row`, starting at `start`. Gives the reason it fails.
std::string decodeField(std::span<const std::uint8_t> unit, std::size_t start, bool eightBit,
                        SubpicturePicture& picture, int row) {
    FieldBits bits(unit, start);
    for (; row < picture.height; row += 2) {
        std::uint8_t* line = picture.pixels.data() + static_cast<std::size_t>(row) *
                                                         static_cast<std::size_t>(picture.width);
        int x = 0;
        while (x < picture.width) {
            unsigned colour = 0;
            int length = eightBit ? run8(bits, colour) : run2(bits, colour);
            if (bits.overrun) {
                return "its pixel data runs past the unit's end";
            }
            if (length == kToLineEnd) {
                length = picture.width - x;
            } else if (length > picture.width - x) {
                return "a run passes the end of line " + std::to_string(row);
            }
            std::fill_n(line + x, length, static_cast<std::uint8_t>(colour));
            x += length;
        }
        bits.alignToByte();
    }
    return {};
}

struct Commands {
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

// Reads the commands of the sequence whose first command is at `pos`. An unknown command
// ends the sequence's commands, as it does in other readers of these units.
std::string readCommands(std::span<const std::uint8_t> unit, std::size_t pos, std::uint32_t delay,
                         Commands& found) {
    const auto needs = [&](std::size_t count) { return unit.size() - pos >= count; };
    while (pos < unit.size()) {
        const std::uint8_t command = unit[pos++];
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
            if (!needs(2)) {
                return "a command runs past the unit's end";
            }
            (command == 0x03 ? found.colours2 : found.contrast2) =
                std::array<std::uint8_t, 2>{unit[pos], unit[pos + 1]};
            pos += 2;
            break;
        case 0x83:
            if (!needs(768)) {
                return "its palette runs past the unit's end";
            }
            found.palette = pos;
            pos += 768;
            break;
        case 0x84:
            if (!needs(256)) {
                return "its contrast table runs past the unit's end";
            }
            found.contrast256 = pos;
            pos += 256;
            break;
        case 0x85:
            if (!needs(6)) {
                return "its display area runs past the unit's end";
            }
            found.area = std::array<int, 4>{unit[pos] << 4 | unit[pos + 1] >> 4,
                                            (unit[pos + 1] & 0x0F) << 8 | unit[pos + 2],
                                            unit[pos + 3] << 4 | unit[pos + 4] >> 4,
                                            (unit[pos + 4] & 0x0F) << 8 | unit[pos + 5]};
            pos += 6;
            break;
        case 0x86:
            if (!needs(8)) {
                return "its pixel data offsets run past the unit's end";
            }
            found.fields = std::array<std::uint32_t, 2>{u32At(unit, pos), u32At(unit, pos + 4)};
            pos += 8;
            break;
        default: // 0xFF ends the sequence; anything else ends what can be read of it
            return {};
        }
    }
    return "a control sequence has no end";
}

} // namespace

std::optional<SpuSize> subpictureUnitSize(std::span<const std::uint8_t> start) {
    if (start.size() < kSpuSizeFieldEnd) {
        return std::nullopt;
    }
    SpuSize size;
    if (u16At(start, 0) != 0) {
        size.error = "it is in the DVD form, not the HD form";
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
decodeSubpictureUnit(std::span<const std::uint8_t> unit) {
    if (unit.size() < 10) {
        return std::string("it is shorter than its header");
    }
    Commands found;
    std::size_t sequence = u32At(unit, 6);
    for (;;) {
        if (sequence < 10 || sequence > unit.size() - 6) {
            return std::string("a control sequence offset points outside the unit");
        }
        const std::uint32_t delay = u16At(unit, sequence) * kSpuDelayTicks;
        const std::size_t next = u32At(unit, sequence + 2);
        if (std::string error = readCommands(unit, sequence + 6, delay, found); !error.empty()) {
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
    if (!found.palette) {
        return std::string(found.colours2 ? "it is in the 2-bit form and gives no palette"
                                          : "it has no palette");
    }
    const auto [x1, x2, y1, y2] = *found.area;
    if (x2 < x1 || y2 < y1) {
        return std::string("its display area ends before it starts");
    }
    for (const std::uint32_t field : *found.fields) {
        if (field < 10 || field >= unit.size()) {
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
    picture.pixels.assign(
        static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), 0);
    const auto entry = [&](std::size_t index) {
        const std::size_t at = *found.palette + index * 3;
        return PaletteEntry{unit[at], unit[at + 1], unit[at + 2], 255};
    };
    const bool eightBit = !found.colours2;
    if (eightBit) {
        for (std::size_t i = 0; i < 256; ++i) {
            picture.palette[i] = entry(i);
            // The contrast counts transparency: 0 is opaque.
            const std::uint8_t contrast = found.contrast256 ? unit[*found.contrast256 + i] : 0;
            picture.palette[i].alpha = static_cast<std::uint8_t>(255 - contrast);
        }
    } else {
        // Pixel value p takes the p-th nibble from the low end: background, pattern, then
        // the two emphasis colours; its contrast nibble counts opacity (15 opaque).
        const auto nibble = [](const std::array<std::uint8_t, 2>& pair, unsigned p) {
            const std::uint8_t byte = pair[1 - p / 2];
            return static_cast<unsigned>(p % 2 == 0 ? byte & 0x0F : byte >> 4);
        };
        for (unsigned p = 0; p < 4; ++p) {
            picture.palette[p] = entry(nibble(*found.colours2, p));
            picture.palette[p].alpha =
                static_cast<std::uint8_t>(found.contrast2 ? nibble(*found.contrast2, p) * 17 : 255);
        }
    }
    for (int field = 0; field < 2; ++field) {
        const std::size_t start = (*found.fields)[static_cast<std::size_t>(field)];
        if (std::string error = decodeField(unit, start, eightBit, picture, field);
            !error.empty()) {
            return error;
        }
    }
    return picture;
}

} // namespace quorvel
