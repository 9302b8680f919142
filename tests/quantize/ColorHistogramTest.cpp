#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

#include "quantize/ColorHistogram.h"
#include "quantize/PaletteBuilder.h"

namespace {

using RLE::Color;

// Every colour of the cube [low, low + side)^3 once, opaque, in one row, with
// team value `team` on every pixel. A transparent pixel follows each colour,
// so that no colour has a visible neighbour: each is a flat area of its own
// and weighs 9 (see ColorHistogram).
struct CubeImage {
    std::vector<Color> colours;
    std::vector<Color> pixels;
    std::vector<std::uint8_t> mask;
    CubeImage(int low, int side, std::uint8_t team) {
        for (int r = low; r < low + side; ++r)
            for (int g = low; g < low + side; ++g)
                for (int b = low; b < low + side; ++b) {
                    colours.push_back(Color(255, std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
                    pixels.push_back(colours.back());
                    pixels.push_back(Color());
                }
        mask.assign(pixels.size(), team);
    }
    RLE::PixelView view() const {
        const auto width = static_cast<std::uint32_t>(pixels.size());
        return {width, 1, pixels.data(), width, mask.data(), width};
    }
};

TEST(ColorHistogram, CountsUpTo4096PairsExactly) {
    RLE::ColorHistogram histogram(32);
    const CubeImage image(0, 16, 0);  // 4096 colours
    histogram.add(image.view());
    const auto bins = histogram.bins();
    EXPECT_FALSE(histogram.gathered());
    ASSERT_EQ(bins.size(), image.colours.size());
    for (std::size_t i = 0; i < bins.size(); ++i) {
        EXPECT_EQ(bins[i].color, Color(0, image.colours[i].red, image.colours[i].green, image.colours[i].blue)) << i;
        EXPECT_DOUBLE_EQ(bins[i].weight, 9.0);
    }
}

// An opaque pixel weighs 1 + 8 / (1 + (c / 4)^2) for its local contrast c: up
// to 9 on flat areas, about 1 on busy ones.
TEST(ColorHistogram, WeighsPixelsOnFlatAreasMore) {
    for (int c : {0, 1, 4, 12, 40, 255}) {
        // Each colour's pixel differs from the one on its left by c in red.
        const std::vector<Color> row{Color(255, 0, 50, 50), Color(255, static_cast<std::uint8_t>(c), 50, 50)};
        RLE::ColorHistogram histogram(32);
        histogram.add(RLE::PixelView{2, 1, row.data(), 2, nullptr, 0});
        const auto bins = histogram.bins();
        ASSERT_EQ(bins.size(), c == 0 ? 1u : 2u);
        EXPECT_DOUBLE_EQ(bins.back().weight, (c == 0 ? 9 : 0) + 1 + 8 / (1 + (c / 4.0) * (c / 4.0))) << c;
    }
    // Half opacity weighs a quarter, however flat.
    const std::vector<Color> faint{Color(0, 0, 0, 0), Color(255 / 2 + 1, 9, 9, 9)};
    RLE::ColorHistogram histogram(32);
    histogram.add(RLE::PixelView{2, 1, faint.data(), 2, nullptr, 0});
    EXPECT_NEAR(histogram.bins().front().weight, 9 * 0.25, 0.05);
}

TEST(ColorHistogram, BeyondThatGathersCubesOfTwoAtTheirMeanKeepingTeamValuesApartAndEveryWeight) {
    // The same 16^3 colours without team colour and with team value 7: 8^3
    // cubes of 2 a side each, gathered with the first colour of the second image.
    RLE::ColorHistogram histogram(32);
    histogram.add(CubeImage(64, 16, 0).view());
    EXPECT_FALSE(histogram.gathered());
    histogram.add(CubeImage(64, 16, 7).view());
    EXPECT_TRUE(histogram.gathered());
    const auto bins = histogram.bins();
    ASSERT_EQ(bins.size(), 2u * 8 * 8 * 8);
    std::map<std::uint8_t, double> weights;
    for (const auto& bin : bins) {
        weights[bin.color.alpha] += bin.weight;
        EXPECT_DOUBLE_EQ(bin.weight, 8 * 9.0);
        // A cube 64 + 2k .. 64 + 2k + 1 has its mean at 64 + 2k + 0.5, rounded up.
        for (std::uint8_t v : {bin.color.red, bin.color.green, bin.color.blue}) EXPECT_EQ(v % 2, 1) << int(v);
    }
    EXPECT_EQ(weights.size(), 2u);
    EXPECT_DOUBLE_EQ(weights[0], 9.0 * 16 * 16 * 16);
    EXPECT_DOUBLE_EQ(weights[7], 9.0 * 16 * 16 * 16);
    // In the order of the cubes' first colours.
    EXPECT_EQ(bins.front().color, Color(0, 65, 65, 65));
    EXPECT_EQ(bins[1].color, Color(0, 65, 65, 67));
    EXPECT_EQ(bins.back().color, Color(7, 79, 79, 79));
}

TEST(ColorHistogram, BeyondSmallCubesGathersCubesOfFour) {
    // 64^3 colours: more than 4096 cubes of 2, so 16^3 cubes of 4.
    RLE::ColorHistogram histogram(32);
    histogram.add(CubeImage(0, 64, 0).view());
    const auto bins = histogram.bins();
    ASSERT_EQ(bins.size(), 16u * 16 * 16);
    for (const auto& bin : bins) {
        EXPECT_DOUBLE_EQ(bin.weight, 64 * 9.0);
        // A cube 4k .. 4k + 3 has its mean at 4k + 1.5, rounded up.
        for (std::uint8_t v : {bin.color.red, bin.color.green, bin.color.blue}) EXPECT_EQ(v % 4, 2) << int(v);
    }
    EXPECT_EQ(bins.front().color, Color(0, 2, 2, 2));
    EXPECT_EQ(bins.back().color, Color(0, 62, 62, 62));
}

TEST(PaletteBuilder, ManyColoursInAFewCubesAreQuantisedNotTakenForAnExactPalette) {
    // 24^3 = 13824 colours: gathered into cubes, and far more colours than a
    // palette holds.
    RLE::PaletteBuilder builder(32);
    const CubeImage image(128, 24, 0);
    builder.add(image.view());
    const RLE::Palette palette = builder.build();
    EXPECT_FALSE(palette.exact);
    EXPECT_LE(palette.entries.size(), 256u);
}

}  // namespace
