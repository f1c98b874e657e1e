// Subpicture units in the HD form and in the DVD form, which HD DVD carries too: how long one
// is, and the picture, palette and times it gives.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace quorvel {

// A unit's size is known from its first six bytes: in the HD form u16 0, then its u32 size;
// in the DVD form its non-zero u16 size.
inline constexpr std::size_t kSpuSizeFieldEnd = 6;
// Larger than any unit a full 1920x1080 picture needs in the 8-bit form (at most ten bits a
// pixel, plus palette and commands): a bigger size is a damaged field, and the reassembly
// must never wait for, or hold, that much.
inline constexpr std::uint32_t kSpuMaxSize = 4u << 20;
// A delay counts units of 1024 ticks of the 90 kHz clock.
inline constexpr std::uint32_t kSpuDelayTicks = 1024;

// The size a unit declares, or why it cannot be one; nothing while fewer than six bytes are
// at hand.
struct SpuSize {
    std::uint32_t bytes = 0;
    std::string error; // set when the unit cannot be read
};
std::optional<SpuSize> subpictureUnitSize(std::span<const std::uint8_t> start);

struct PaletteEntry {
    std::uint8_t Y = 0;
    std::uint8_t Cr = 0;
    std::uint8_t Cb = 0;
    std::uint8_t alpha = 0; // 255 opaque
};

// A stretch of one line in one palette index.
struct PixelRun {
    std::uint16_t length = 0; // a line is at most 4096 pixels wide
    std::uint8_t colour = 0;
};

// How a decoded picture holds its pixels: one byte each, or as the runs of each line, which
// is what a run-length writer needs and costs work per run instead of per pixel, or as the
// lines of a PGS object, which a PGS writer takes as they are.
enum class PictureForm { Pixels, Runs, PgsLines };

// What a unit shows: one progressive picture of palette indices (both fields woven) at the
// display area's place, and when, in ticks after the unit's PTS.
struct SubpicturePicture {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    PictureForm form = PictureForm::Pixels;
    std::vector<std::uint8_t> pixels; // Pixels: width * height, row by row
    // Runs: the even rows' runs (the top field's lines) in [0], the odd rows' in [1], line
    // after line; a line's runs add up to the width, and no two neighbours share a colour.
    std::array<std::vector<PixelRun>, 2> fieldRuns;
    // PgsLines: the rows from the top, each as its runs in PGS codes (runs of one colour side
    // by side joined) and then 00 00.
    std::vector<std::uint8_t> pgsLines;
    std::array<PaletteEntry, 256> palette{};
    bool forced = false;
    std::uint32_t startTicks = 0;
    std::optional<std::uint32_t> stopTicks;
};

// Decodes one whole unit of either form (as many bytes as its size says) into a picture of
// the given form. A unit of 2-bit runs without a palette of its own takes its colours from
// a default palette of sixteen greys, black (0) to white (15). Every read stays inside
// `unit`; a unit that cannot be decoded gives the reason.
std::variant<SubpicturePicture, std::string>
decodeSubpictureUnit(std::span<const std::uint8_t> unit, PictureForm form = PictureForm::Pixels);

} // namespace quorvel
