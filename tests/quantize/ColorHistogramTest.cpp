#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "quantize/ColorHistogram.h"
#include "quantize/PaletteBuilder.h"

namespace {

using RLE::Color;

// Every colour of the cube [low, low + side)^3 once, opaque, in one row, with
// team value `team` on every pixel.
struct CubeImage {
    std::vector<Color> pixels;
    std::vector<std::uint8_t> mask;
    CubeImage(int low, int side, std::uint8_t team) {
        for (int r = low; r < low + side; ++r)
            for (int g = low; g < low + side; ++g)
                for (int b = low; b < low + side; ++b)
                    pixels.push_back(Color(255, std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)));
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
    ASSERT_EQ(bins.size(), image.pixels.size());
    for (std::size_t i = 0; i < bins.size(); ++i) {
        EXPECT_EQ(bins[i].color, Color(0, image.pixels[i].red, image.pixels[i].green, image.pixels[i].blue)) << i;
        EXPECT_DOUBLE_EQ(bins[i].weight, 1.0);
    }
}

TEST(ColorHistogram, BeyondThatGathersCubesOfFourAtTheirMeanKeepingTeamValuesApartAndEveryWeight) {
    // The same 32^3 colours without team colour and with team value 7: 8^3
    // cubes of 4 a side each, gathered part way through the first image.
    RLE::ColorHistogram histogram(32);
    histogram.add(CubeImage(64, 32, 0).view());
    histogram.add(CubeImage(64, 32, 7).view());
    EXPECT_TRUE(histogram.gathered());
    const auto bins = histogram.bins();
    ASSERT_EQ(bins.size(), 2u * 8 * 8 * 8);
    std::map<std::uint8_t, double> weights;
    for (const auto& bin : bins) {
        weights[bin.color.alpha] += bin.weight;
        EXPECT_DOUBLE_EQ(bin.weight, 64.0);
        // A cube 64 + 4k .. 64 + 4k + 3 has its mean at 64 + 4k + 1.5, rounded up.
        for (std::uint8_t v : {bin.color.red, bin.color.green, bin.color.blue}) EXPECT_EQ(v % 4, 2) << int(v);
    }
    EXPECT_EQ(weights.size(), 2u);
    EXPECT_DOUBLE_EQ(weights[0], 32.0 * 32 * 32);
    EXPECT_DOUBLE_EQ(weights[7], 32.0 * 32 * 32);
    // In the order of the cubes' first colours.
    EXPECT_EQ(bins.front().color, Color(0, 66, 66, 66));
    EXPECT_EQ(bins[1].color, Color(0, 66, 66, 70));
    EXPECT_EQ(bins.back().color, Color(7, 94, 94, 94));
}

TEST(PaletteBuilder, ManyColoursInAFewCubesAreQuantisedNotTakenForAnExactPalette) {
    // 24^3 = 13824 colours in 6^3 = 216 cubes: fewer bins than entries once
    // gathered, yet far more colours than a palette holds.
    RLE::PaletteBuilder builder(32);
    const CubeImage image(128, 24, 0);
    builder.add(image.view());
    const RLE::Palette palette = builder.build();
    EXPECT_FALSE(palette.exact);
    EXPECT_LE(palette.entries.size(), 256u);
}

}  // namespace
