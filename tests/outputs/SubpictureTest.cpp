// Subpicture units decoded: every picture form against the test writer's picture, in pixels,
// in runs and in PGS lines, and damaged units refused with their reason.
#include "outputs/Subpicture.h"
#include "tests/support/SubpictureUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace quorvel;
using testmux::SpuPicture;

namespace {

SubpicturePicture decoded(std::variant<SubpicturePicture, std::string> result) {
    if (const auto* error = std::get_if<std::string>(&result)) {
        ADD_FAILURE() << *error;
        return {};
    }
    return std::get<SubpicturePicture>(std::move(result));
}

TEST(Subpicture, EightBitUnitGivesTheWritersPictureWovenFromItsFields) {
    for (const auto& [width, height] : {std::pair{731, 40}, {1, 1}, {300, 7}}) {
        SpuPicture meant = testmux::patternPicture(3, 100, 900, width, height);
        meant.forced = true;
        meant.startDelay = 7;
        meant.stopDelay = 300;
        const std::vector<std::uint8_t> unit = testmux::spuBytes(meant);
        ASSERT_EQ(subpictureUnitSize(unit)->bytes, unit.size());

        const SubpicturePicture got = decoded(decodeSubpictureUnit(unit));
        EXPECT_EQ(got.x, 100);
        EXPECT_EQ(got.y, 900);
        ASSERT_EQ(got.width, width);
        ASSERT_EQ(got.height, height);
        EXPECT_EQ(got.pixels, meant.pixels) << width << "x" << height;
        EXPECT_TRUE(got.forced);
        EXPECT_EQ(got.startTicks, 7u * 1024);
        EXPECT_EQ(got.stopTicks, 300u * 1024);
        for (std::size_t i = 0; i < 256; ++i) {
            const auto& m = meant.palette[i];
            const auto& g = got.palette[i];
            EXPECT_EQ(std::tie(g.Y, g.Cr, g.Cb), std::tie(m.Y, m.Cr, m.Cb)) << i;
            EXPECT_EQ(g.alpha, 255 - m.contrast) << i;
        }
    }
}

TEST(Subpicture, TwoBitUnitTakesItsFourColoursFromItsPalette) {
    SpuPicture meant = testmux::patternPicture(5, 8, 16, 523, 12);
    meant.twoBit = true;
    for (std::uint8_t& p : meant.pixels) {
        p &= 3;
    }
    meant.colours2 = {0, 7, 12, 3};
    meant.contrast2 = {0, 15, 8, 15};
    const SubpicturePicture got = decoded(decodeSubpictureUnit(testmux::spuBytes(meant)));
    EXPECT_EQ(got.pixels, meant.pixels);
    EXPECT_FALSE(got.forced);
    EXPECT_FALSE(got.stopTicks);
    for (std::size_t v = 0; v < 4; ++v) {
        const auto& m = meant.palette[meant.colours2[v]];
        EXPECT_EQ(std::tie(got.palette[v].Y, got.palette[v].Cr, got.palette[v].Cb),
                  std::tie(m.Y, m.Cr, m.Cb));
        EXPECT_EQ(got.palette[v].alpha, meant.contrast2[v] * 17);
    }
}

// The runs form laid out as pixels again, row by row, checking on the way that each line's
// runs fill it exactly and that no two neighbours share a colour.
std::vector<std::uint8_t> pixelsOfRuns(const SubpicturePicture& picture) {
    std::vector<std::uint8_t> pixels;
    std::array<std::size_t, 2> next{};
    for (int row = 0; row < picture.height; ++row) {
        const auto field = static_cast<std::size_t>(row % 2);
        const std::vector<PixelRun>& runs = picture.fieldRuns[field];
        int x = 0;
        int last = -1;
        while (x < picture.width && next[field] < runs.size()) {
            const PixelRun run = runs[next[field]++];
            EXPECT_GT(run.length, 0) << "row " << row;
            EXPECT_NE(run.colour, last) << "row " << row << " x " << x;
            last = run.colour;
            pixels.insert(pixels.end(), run.length, run.colour);
            x += run.length;
        }
        EXPECT_EQ(x, picture.width) << "row " << row;
    }
    EXPECT_EQ(next[0], picture.fieldRuns[0].size());
    EXPECT_EQ(next[1], picture.fieldRuns[1].size());
    return pixels;
}

// The pictures the decoded forms are checked against: wide and narrow, one pixel, an odd
// height, the 2-bit form; the third row all of one colour, which the test writer cuts into
// codes of at most 136 (255) pixels and the forms must join again.
struct FormCase {
    int width, height;
    bool twoBit;
};
constexpr FormCase kFormCases[] = {
    {731, 40, false}, {1, 1, false}, {300, 7, false}, {523, 12, true}};

SpuPicture formPicture(std::uint32_t seed, const FormCase& c) {
    SpuPicture meant = testmux::patternPicture(seed, 20, 30, c.width, c.height);
    meant.twoBit = c.twoBit;
    if (c.twoBit) {
        for (std::uint8_t& p : meant.pixels) {
            p &= 3;
        }
    }
    if (c.height > 2) {
        std::fill_n(meant.pixels.begin() + 2 * c.width, c.width, std::uint8_t{1});
    }
    return meant;
}

TEST(Subpicture, RunsFormHoldsTheWritersPictureLineByLine) {
    for (const FormCase& c : kFormCases) {
        const SpuPicture meant = formPicture(11, c);
        const std::vector<std::uint8_t> unit = testmux::spuBytes(meant);
        const SubpicturePicture got = decoded(decodeSubpictureUnit(unit, PictureForm::Runs));
        EXPECT_EQ(got.form, PictureForm::Runs);
        EXPECT_TRUE(got.pixels.empty());
        ASSERT_EQ(got.width, c.width);
        ASSERT_EQ(got.height, c.height);
        EXPECT_EQ(pixelsOfRuns(got), meant.pixels) << c.width << "x" << c.height;
        const SubpicturePicture asPixels = decoded(decodeSubpictureUnit(unit));
        EXPECT_EQ(std::tie(got.x, got.y, got.forced, got.startTicks, got.stopTicks),
                  std::tie(asPixels.x, asPixels.y, asPixels.forced, asPixels.startTicks,
                           asPixels.stopTicks));
    }
}

// The PGS lines form read back as pixels by the test's own reading of PGS codes (a non-zero
// byte is a pixel; 00 then flags give a length, and a colour when not 0; 00 00 ends a line),
// checking on the way that each line fills the width and that neighbouring runs differ.
std::vector<std::uint8_t> pixelsOfPgsLines(const SubpicturePicture& picture) {
    const std::vector<std::uint8_t>& b = picture.pgsLines;
    std::vector<std::uint8_t> pixels;
    std::size_t i = 0;
    for (int row = 0; row < picture.height; ++row) {
        const std::size_t lineStart = pixels.size();
        int last = -1;
        for (;;) {
            if (i + 2 > b.size()) {
                ADD_FAILURE() << "row " << row << " has no end";
                return pixels;
            }
            std::size_t length = 1;
            std::uint8_t colour = b[i++];
            if (colour == 0) {
                const std::uint8_t flags = b[i++];
                if (flags == 0) {
                    break;
                }
                length = flags & 0x3F;
                if ((flags & 0x40) != 0) {
                    length = length << 8 | b[i++];
                }
                colour = (flags & 0x80) != 0 ? b[i++] : 0;
            } else if (colour == last) {
                // A pixel of a non-zero colour comes as a byte of its own, twice for two.
                pixels.push_back(colour);
                continue;
            }
            EXPECT_NE(colour, last) << "row " << row;
            last = colour;
            pixels.insert(pixels.end(), length, colour);
        }
        EXPECT_EQ(pixels.size() - lineStart, static_cast<std::size_t>(picture.width))
            << "row " << row;
    }
    EXPECT_EQ(i, b.size());
    return pixels;
}

TEST(Subpicture, PgsLinesFormHoldsTheWritersPictureInPgsCodes) {
    for (const FormCase& c : kFormCases) {
        const SpuPicture meant = formPicture(13, c);
        const std::vector<std::uint8_t> unit = testmux::spuBytes(meant);
        const SubpicturePicture got = decoded(decodeSubpictureUnit(unit, PictureForm::PgsLines));
        EXPECT_EQ(got.form, PictureForm::PgsLines);
        EXPECT_TRUE(got.pixels.empty());
        ASSERT_EQ(got.width, c.width);
        ASSERT_EQ(got.height, c.height);
        EXPECT_EQ(pixelsOfPgsLines(got), meant.pixels) << c.width << "x" << c.height;
    }
}

// A byte changed at a place counted from the unit's start or its end.
struct Damage {
    const char* what;
    std::ptrdiff_t at; // negative: from the end
    std::uint8_t value;
    const char* reason;
};

TEST(Subpicture, DamagedUnitsAreRefusedWithTheirReason) {
    SpuPicture meant = testmux::patternPicture(9, 0, 0, 64, 6);
    const std::vector<std::uint8_t> good = testmux::spuBytes(meant);
    // The control sequence begins at the offset in bytes 6-9; its command list follows six
    // bytes on: start, palette (768), contrast (256), area (6), offsets (8), end.
    const auto sequence = static_cast<std::ptrdiff_t>(good[8] << 8 | good[9]);
    const std::ptrdiff_t area = sequence + 6 + 1 + 769 + 257 + 1;
    const std::ptrdiff_t offsets = area + 6 + 1;
    const Damage cases[] = {
        {"sequence offset past the end", 6, 0x7F, "a control sequence offset points outside"},
        {"display area ends before it starts", area, 0x10, "ends before it starts"},
        {"area wider than the runs", area + 2, 0x60, nullptr},
        {"top field offset past the end", offsets, 0x40, "a pixel data offset points outside"},
        {"no end command", -1, 0x01, "a control sequence has no end"},
    };
    for (const Damage& d : cases) {
        std::vector<std::uint8_t> unit = good;
        unit[static_cast<std::size_t>(d.at < 0 ? static_cast<std::ptrdiff_t>(unit.size()) + d.at
                                               : d.at)] = d.value;
        const auto result = decodeSubpictureUnit(unit);
        ASSERT_TRUE(std::holds_alternative<std::string>(result)) << d.what;
        if (d.reason == nullptr) {
            continue; // where garbage runs end is the garbage's affair
        }
        EXPECT_NE(std::get<std::string>(result).find(d.reason), std::string::npos)
            << d.what << ": " << std::get<std::string>(result);
    }
    // Cut short: the fields' runs reach past the unit's end.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 14);
    cut[8] = 0;
    cut[9] = 10; // a sequence right after the header, whose commands are missing
    EXPECT_TRUE(std::holds_alternative<std::string>(decodeSubpictureUnit(cut)));
}

// The lines form reads both fields a line at a time in turn, and still tells the fault that
// reading one field after the other meets first: the top field's, even where the bottom
// field's lies higher in the picture.
TEST(Subpicture, PgsLinesFormTellsTheFaultTheFieldsInTurnWouldMeet) {
    struct Case {
        int height;
        const char* reason;
    };
    // Rows 0 and 3 end in a run to the line's end, rows 1 and 2 in a run of 20: with the
    // display area a pixel narrower, those two pass its end.
    for (const Case c :
         {Case{4, "a run passes the end of line 2"}, {2, "a run passes the end of line 1"}}) {
        SpuPicture meant = testmux::patternPicture(1, 0, 0, 20, c.height);
        for (int row = 0; row < c.height; ++row) {
            std::fill_n(meant.pixels.begin() + row * 20, 20, static_cast<std::uint8_t>(5 + row));
        }
        std::vector<std::uint8_t> unit = testmux::spuBytes(meant);
        const auto sequence = static_cast<std::size_t>(unit[8] << 8 | unit[9]);
        const std::size_t area = sequence + 6 + 1 + 769 + 257 + 1;
        ASSERT_EQ(unit[area - 1], 0x85);
        unit[area + 2] = 18; // x2: 19 before
        for (const PictureForm form : {PictureForm::Pixels, PictureForm::PgsLines}) {
            const auto result = decodeSubpictureUnit(unit, form);
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.height;
            EXPECT_EQ(std::get<std::string>(result), c.reason);
        }
    }
}

TEST(Subpicture, SizeFieldTellsEitherFormAndItsLimit) {
    const std::uint8_t dvd[] = {0x12, 0x34, 0, 0, 0, 0};
    const std::uint8_t dvdTiny[] = {0, 8, 0, 4, 0, 0};
    const std::uint8_t huge[] = {0, 0, 0x7F, 0, 0, 0};
    const std::uint8_t fine[] = {0, 0, 0, 0, 0x20, 0};
    EXPECT_FALSE(subpictureUnitSize(std::span(fine).first(5)));
    EXPECT_EQ(subpictureUnitSize(dvd)->bytes, 0x1234u);
    EXPECT_TRUE(subpictureUnitSize(dvd)->error.empty());
    EXPECT_NE(subpictureUnitSize(dvdTiny)->error.find("less than its header"), std::string::npos);
    EXPECT_NE(subpictureUnitSize(huge)->error.find("over the limit"), std::string::npos);
    EXPECT_EQ(subpictureUnitSize(fine)->bytes, 0x2000u);
    EXPECT_TRUE(subpictureUnitSize(fine)->error.empty());
}

// DVD-form units: 2-bit runs, 16-bit offsets, no palette. Each decodes, in every picture
// form, to the writer's pixels in the default palette's greys at the contrast it gives:
// wide lines whose runs the writer cuts at 255 pixels, odd sizes, a run to the line's end
// (every third row), the fields stored in either order, one line, one pixel.
struct DvdCase {
    int width, height;
    std::array<std::uint8_t, 4> colours; // of pixel values 0-3
    std::array<std::uint8_t, 4> contrast;
    bool bottomFirst;
};
constexpr DvdCase kDvdCases[] = {
    {720, 40, {0, 15, 1, 8}, {0, 15, 15, 9}, false},
    {333, 37, {3, 12, 7, 0}, {15, 15, 4, 15}, false},
    {201, 11, {9, 9, 14, 2}, {1, 15, 0, 15}, true},
    {17, 1, {0, 15, 1, 8}, {0, 15, 15, 15}, false},
    {1, 1, {5, 5, 5, 5}, {15, 15, 15, 15}, true},
};

SpuPicture dvdPicture(std::uint32_t seed, const DvdCase& c) {
    SpuPicture meant = testmux::patternPicture(seed, 3, 5, c.width, c.height);
    for (std::uint8_t& p : meant.pixels) {
        p &= 3;
    }
    meant.colours2 = c.colours;
    meant.contrast2 = c.contrast;
    meant.bottomFieldFirst = c.bottomFirst;
    return meant;
}

TEST(Subpicture, DvdFormUnitShowsItsFourColoursInTheDefaultGreys) {
    std::uint32_t seed = 40;
    for (const DvdCase& c : kDvdCases) {
        SpuPicture meant = dvdPicture(seed++, c);
        meant.forced = c.bottomFirst;
        meant.startDelay = 3;
        meant.stopDelay = c.bottomFirst ? std::optional<std::uint16_t>(200) : std::nullopt;
        const std::vector<std::uint8_t> unit = testmux::dvdSpuBytes(meant);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_EQ(subpictureUnitSize(unit)->bytes, unit.size()) << what;
        ASSERT_TRUE(subpictureUnitSize(unit)->error.empty()) << what;

        const SubpicturePicture got = decoded(decodeSubpictureUnit(unit));
        EXPECT_EQ(std::tie(got.x, got.y, got.width, got.height),
                  std::tie(meant.x, meant.y, meant.width, meant.height))
            << what;
        EXPECT_EQ(got.pixels, meant.pixels) << what;
        EXPECT_EQ(pixelsOfRuns(decoded(decodeSubpictureUnit(unit, PictureForm::Runs))),
                  meant.pixels)
            << what;
        EXPECT_EQ(pixelsOfPgsLines(decoded(decodeSubpictureUnit(unit, PictureForm::PgsLines))),
                  meant.pixels)
            << what;
        EXPECT_EQ(got.forced, meant.forced) << what;
        EXPECT_EQ(got.startTicks, 3u * 1024) << what;
        EXPECT_EQ(got.stopTicks,
                  meant.stopDelay ? std::optional<std::uint32_t>(200u * 1024) : std::nullopt)
            << what;
        const SpuPicture shown = testmux::dvdShownPicture(meant);
        for (std::size_t v = 0; v < 4; ++v) {
            const auto& m = shown.palette[v];
            const auto& g = got.palette[v];
            EXPECT_EQ(std::tie(g.Y, g.Cr, g.Cb), std::tie(m.Y, m.Cr, m.Cb)) << what << " " << v;
            EXPECT_EQ(g.alpha, 255 - m.contrast) << what << " " << v;
        }
    }
}

TEST(Subpicture, DamagedDvdFormUnitsAreRefusedWithTheirReason) {
    SpuPicture meant = dvdPicture(7, kDvdCases[1]);
    meant.stopDelay = 10;
    const std::vector<std::uint8_t> good = testmux::dvdSpuBytes(meant);
    // The first sequence at the offset in bytes 2-3: delay, next, then start (1), colours
    // (3), contrast (3), area (7), offsets (5), end; the second sequence after it.
    const std::size_t sequence = static_cast<std::size_t>(good[2] << 8 | good[3]);
    const std::size_t area = sequence + 4 + 1 + 3 + 3 + 1;
    const std::size_t offsets = area + 6 + 1;
    const std::size_t second = offsets + 4 + 1;
    ASSERT_EQ(good[area - 1], 0x05);
    ASSERT_EQ(good[offsets - 1], 0x06);
    const struct {
        const char* what;
        std::size_t at;
        std::array<std::uint8_t, 2> value;
        const char* reason;
    } cases[] = {
        {"first sequence past the end",
         2,
         {0xFF, 0xF0},
         "a control sequence offset points outside"},
        {"first sequence in the header", 2, {0, 2}, "a control sequence offset points outside"},
        {"next sequence points back", sequence + 2, {0, 4}, "points back to an earlier one"},
        {"top field past the end", offsets, {0xFF, 0x00}, "a pixel data offset points outside"},
        {"bottom field in the header", offsets + 2, {0, 3}, "a pixel data offset points outside"},
        {"area ends before it starts", area, {0xFF, 0xF0}, "ends before it starts"},
        {"no stop sequence's end", second + 4, {0x02, 0x02}, "has no end"},
    };
    for (const auto& d : cases) {
        std::vector<std::uint8_t> unit = good;
        unit[d.at] = d.value[0];
        unit[d.at + 1] = d.value[1];
        for (const PictureForm form :
             {PictureForm::Pixels, PictureForm::Runs, PictureForm::PgsLines}) {
            const auto result = decodeSubpictureUnit(unit, form);
            ASSERT_TRUE(std::holds_alternative<std::string>(result)) << d.what;
            EXPECT_NE(std::get<std::string>(result).find(d.reason), std::string::npos)
                << d.what << ": " << std::get<std::string>(result);
        }
    }
}

} // namespace
