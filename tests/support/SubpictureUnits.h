// Subpicture units in the HD and the DVD form written from a picture, for test data and
// sample discs: the test's own writer, from the unit layout alone, sharing no code with the
// reader under test.
#pragma once

#include "tests/support/TestMuxer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quorvel::testmux {

struct SpuColour {
    std::uint8_t Y = 16;
    std::uint8_t Cr = 128;
    std::uint8_t Cb = 128;
    std::uint8_t contrast = 0; // 0 opaque, 255 transparent
};

// What a unit means to show. Pixels are palette indices, row by row; in the 2-bit form they
// are pixel values 0-3, each shown as palette[colours2[v]] with opacity contrast2[v] (0-15,
// 15 opaque).
struct SpuPicture {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
    std::array<SpuColour, 256> palette{};
    bool forced = false;          // a forced start command in place of the plain one
    std::uint16_t startDelay = 0; // units of 1024 ticks after the PTS
    std::optional<std::uint16_t> stopDelay;
    bool twoBit = false;
    std::array<std::uint8_t, 4> colours2{};
    std::array<std::uint8_t, 4> contrast2{};
    bool bottomFieldFirst = false; // the DVD form's fields stored bottom field first

    std::uint8_t at(int px, int py) const {
        return pixels[static_cast<std::size_t>(py) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(px)];
    }
};

// A picture of the given area whose rows hold runs of every length the codes have (one
// pixel, short and long runs, a run to the line's end), in colours from `seed`, with a
// palette of distinct colours, some half transparent.
SpuPicture patternPicture(std::uint32_t seed, int x, int y, int width, int height);

// The unit in the HD form: header, top field, bottom field, a control sequence that starts
// the display (with palette, contrast, area and field offsets) and, with a stop delay, one
// that stops it.
std::vector<std::uint8_t> spuBytes(const SpuPicture& picture);

// The unit in the DVD form (2-bit runs, 16-bit sizes and offsets, no palette): header, both
// fields, a control sequence that starts the display (colours, contrast, area, field
// offsets) and, with a stop delay, one that stops it. Pixels are values 0-3.
std::vector<std::uint8_t> dvdSpuBytes(const SpuPicture& picture);

// The palette a DVD-form unit is shown in when the disc gives none, as the README gives it:
// entry i is the RGB grey 17 i, in studio-range YCrCb, opaque.
std::array<SpuColour, 16> defaultDvdPalette();

// The picture a DVD-form unit shows, as an 8-bit picture: pixel value v in the colour of the
// default palette's entry colours2[v] with the opacity of contrast2[v].
SpuPicture dvdShownPicture(const SpuPicture& picture);

// Writes a unit as PES packets of at most `piece` payload bytes (the first with the PTS),
// each packet in a pack of its own.
void muxSpu(Muxer& mux, std::uint8_t substreamId, std::span<const std::uint8_t> unit,
            std::uint64_t pts, std::size_t piece);

} // namespace quorvel::testmux
