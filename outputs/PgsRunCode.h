// The PGS run-length code of one run, shared by the PGS writer and the subpicture decoder
// that codes runs as it reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

// The longest run one code holds.
inline constexpr unsigned kPgsRunMax = 0x3FFF;
// The most bytes one code takes, and putPgsRun() always writes.
inline constexpr std::size_t kPgsRunCodeMost = 4;

// Writes the code of `run` pixels of `colour` (1 to kPgsRunMax) at `out` and gives its end:
// at most four bytes, and four are always written, so that the code is made without a branch
// (a picture's runs change colour and length too often for one to be guessed).
inline std::uint8_t* putPgsRun(std::uint8_t* out, std::uint8_t colour, unsigned run) {
    const unsigned nonZero = colour != 0 ? 1 : 0;
    const unsigned longer = run > 63 ? 1 : 0;
    // A non-zero byte is one pixel of its colour: cheaper than a run code for two.
    const bool single = nonZero != 0 && run <= 2;
    const unsigned flags = longer << 6 | nonZero << 7;
    out[0] = single ? colour : 0;
    out[1] = static_cast<std::uint8_t>(single ? colour : flags | run >> (8 * longer));
    out[2] = static_cast<std::uint8_t>(longer != 0 ? run : colour);
    out[3] = colour;
    return out + (single ? run : 2 + longer + nonZero);
}

} // namespace quorvel
