// Error diffusion: the share rule, and how dithering changes colours, the
// transparency of pixels and with it the runs.

#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "WriterTestSupport.h"
#include "rle/Diffusion.h"

namespace {

using RLE::Color;
using namespace wtest;

struct ShareCase {
    int error, weight, share;
};

TEST(Diffusion, SharesRoundHalfAwayFromZero) {
    const ShareCase cases[] = {{1, 7, 0},    {2, 7, 1},    {-2, 7, -1}, {-127, 7, -56}, {255, 1, 16},
                               {0, 1, 0},    {0, 3, 0},    {0, 5, 0},   {0, 7, 0},      {-155, 7, -68},
                               {8, 1, 1},    {-8, 1, -1},  {7, 1, 0},   {-7, 1, 0},     {-255, 7, -112}};
    for (const ShareCase& c : cases)
        EXPECT_EQ(RLE::shareOf(c.error, c.weight), c.share) << c.error << " x " << c.weight;
}

TEST(Diffusion, SharesAreClampedAndTheMaskMovesOnlyWithColourError) {
    const RLE::PixelError e{100, -100, 0, 16, 0};
    Color rgb(7, 100, 5, 250);  // alpha (mask), red, green, blue
    RLE::diffuseRgbError(e, rgb, 7);
    EXPECT_EQ(rgb, Color(7, 100, 0, 255));
    Color all(7, 100, 5, 250);
    RLE::diffuseColorError(e, all, 7);
    EXPECT_EQ(all, Color(14, 100, 0, 255));
}

const Color grey4 = argb(0xFF040404);

std::vector<Color> opacities(Color c, std::initializer_list<std::uint8_t> values) {
    std::vector<Color> out;
    for (std::uint8_t a : values) out.push_back(withOpacity(c, a));
    return out;
}

struct DitherCase {
    const char* name;
    int type;
    std::vector<Color> row;
    Bytes plain;
    Bytes dithered;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const DitherCase& c, std::ostream* os) { *os << c.name; }

class DitheredRow : public ::testing::TestWithParam<DitherCase> {};

TEST_P(DitheredRow, DiffersFromThePlainOne) {
    const DitherCase& c = GetParam();
    EXPECT_EQ(rowBytes(writeBytes(oneRow(c.row), {.type = c.type}), 0), c.plain);
    EXPECT_EQ(rowBytes(writeBytes(oneRow(c.row), {.type = c.type, .dither = true}), 0), c.dithered);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DitheredRow,
    ::testing::Values(
        // Opacity error 100 - 255 sends -68 to the right: the second pixel vanishes.
        DitherCase{"Type1Opacity100And10", 1, opacities(grey4, {100, 10}), {0, 2, 0, 0}, {0, 1, 0, 1}},
        // Red and blue 4 are stored as 0; the error 4 lifts the next pixel to 6, stored as 1.
        DitherCase{"Type3ColourError", 3, {grey4, grey4}, {0, 2, 0x20, 0x00, 0x20, 0x00},
                   {0, 2, 0x20, 0x00, 0x21, 0x08}},
        // Shadow pixels reproduce 132: faint ones push their neighbours out.
        DitherCase{"Type6FaintShadow", 6, opacities(grey4, {20, 20, 20, 20}), {0, 4}, {0, 1, 1, 1, 1}},
        // Opacity 200 shown as 132 passes 30 on: 100 becomes 130, an unflagged pixel.
        DitherCase{"Type7JoinsTheRun", 7, opacities(grey4, {200, 100}), {0, 1, 0, 129, 20}, {0, 2}},
        // A transparent pixel made visible by its neighbour's opacity error.
        DitherCase{"Type9TransparentMadeVisible", 9, {withOpacity(grey4, 200), argb(0)}, {0, 129, 24, 0, 1},
                   {0, 130, 24, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// With the exact picker a colour made visible by diffusion was never sampled;
// it takes the nearest entry, the lowest index on ties.
struct NearestCase {
    const char* name;
    std::vector<Color> row;
    Bytes expected;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.name; }

class NearestEntry : public ::testing::TestWithParam<NearestCase> {};

TEST_P(NearestEntry, StandsInForAnUnsampledColour) {
    const NearestCase& c = GetParam();
    EXPECT_EQ(rowBytes(writeBytes(oneRow(c.row), {.type = 9, .dither = true}), 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NearestEntry,
    ::testing::Values(NearestCase{"Closest", {argb(0xFFFFFFFF), argb(0xC8282828), argb(0)},
                                  {0, 1, 0, 0, 130, 24, 1, 0, 1}},
                      NearestCase{"LowestIndexOnTies", {argb(0xFF00000A), argb(0xC8000A00), argb(0)},
                                  {0, 1, 0, 0, 130, 24, 1, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

Pixels randomImage(std::uint32_t seed, bool opaque) {
    std::mt19937 random(seed);
    Pixels pixels{37, 23, {}, {}};
    for (std::uint32_t i = 0; i < pixels.width * pixels.height; ++i) {
        const auto level = static_cast<std::uint8_t>(random() % 8 * 36);
        const auto opacity = static_cast<std::uint8_t>(opaque ? 255 : random() % 256);
        pixels.colors.push_back(Color(opacity, level, static_cast<std::uint8_t>(255 - level), 9));
        pixels.mask.push_back(static_cast<std::uint8_t>(random() % 2 * 200));
    }
    return pixels;
}

TEST(Diffusion, ChangesNothingWhenEveryPixelIsReproducedExactly) {
    const Pixels pixels = randomImage(1, true);
    EXPECT_EQ(writeBytes(pixels, {.type = 1, .dither = true}), writeBytes(pixels, {.type = 1}));
}

TEST(Diffusion, LeavesThePaletteAsTheImageMadeIt) {
    const Pixels pixels = randomImage(2, false);
    for (bool quantize : {false, true}) {
        const Bytes plain = writeBytes(pixels, {.type = 9, .quantize = quantize});
        const Bytes dithered = writeBytes(pixels, {.type = 9, .dither = true, .quantize = quantize});
        EXPECT_EQ(paletteEntries(dithered), paletteEntries(plain));
        EXPECT_NE(dithered, plain);
    }
}

}  // namespace
