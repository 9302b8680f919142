// The writer with PaletteMode::Quantize, checked on what a reader gets back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "quantize/ColorHistogram.h"
#include "quantize/PaletteBuilder.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "rle/Reader.h"
#include "rle/Writer.h"

namespace {

using RLE::Color;

struct Image {
    std::uint32_t width, height;
    std::vector<Color> pixels;  // alpha: opacity
    std::vector<std::uint8_t> mask;

    // The view borrows the vectors, so the image must outlive it. Strides count bytes: an 80-pixel
    // row takes 320 in pixels and 80 in the mask. The cast relies on a Color being four bytes in
    // blue, green, red, alpha order.
    RLE::ImageView view() const {
        RLE::ImageView v;
        v.width = width;
        v.height = height;
        v.format = RLE::ViewFormat::Bgra8;
        v.pixels = reinterpret_cast<const std::uint8_t*>(pixels.data());
        v.stride = static_cast<std::ptrdiff_t>(width) * 4;
        v.mask = mask.data();
        v.maskStride = width;
        return v;
    }
};

// Smooth colours over many values, three team levels on a band, a hidden
// white behind transparent pixels and soft opacities (all at least 8, which
// 5-bit opacity keeps visible); with heldOpacity only those that 5-bit
// opacity holds exactly.
Image sprite(std::uint32_t colourSteps, bool heldOpacity = false) {
    Image image{80, 60, {}, {}};
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const bool hidden = (x * 7 + y * 3) % 11 == 0;
            const std::uint32_t soft = heldOpacity ? RLE::Format::expand5(RLE::Format::round5(8 + y * 3)) : 8 + y * 3;
            const auto opacity = static_cast<std::uint8_t>(hidden ? 0 : x % 5 == 0 ? soft : 255);
            const auto level = [&](std::uint32_t v) { return static_cast<std::uint8_t>(v % colourSteps * 255 / colourSteps); };
            image.pixels.push_back(hidden ? Color(0, 255, 255, 255) : Color(opacity, level(x * 3), level(y * 4), level(x + y)));
            image.mask.push_back(!hidden && x >= 20 && x < 40 ? static_cast<std::uint8_t>(95 + 32 * (y % 3)) : 0);
        }
    return image;
}

std::unique_ptr<RLE::Bitmap> roundTrip(const Image& image, int type, int depth, bool dither,
                                       const RLE::Palette* shared = nullptr,
                                       RLE::PaletteMode mode = RLE::PaletteMode::Quantize) {
    RLE::WriteOptions options{type, dither, mode, depth, {}, shared};
    const std::vector<std::uint8_t> file = RLE::Writer(image.view(), "sprite.rle", options).writeToMemory();
    return RLE::Reader("sprite.rle").read(file);
}

// The index i counts pixels row by row without padding, while decoded rows are b.stride bytes
// apart, so i is split into row and column first: at width 80, i = 85 is row 1, column 5.
Color decodedAt(const RLE::Bitmap& b, std::size_t i) {
    Color c;
    std::memcpy(&c, b.data.get() + (i / b.width) * b.stride + (i % b.width) * 4, 4);
    return c;
}
std::uint8_t maskAt(const RLE::Bitmap& b, std::size_t i) {
    return b.maskData.get()[(i / b.width) * b.maskStride + i % b.width];
}

// The squared error of a pixel shown as q instead of p, composited over
// black, grey and white, per channel and background.
double compositeSquares(Color p, Color q) {
    double squares = 0;
    for (double background : {0.0, 128.0, 255.0}) {
        const double a = p.alpha / 255.0, b = q.alpha / 255.0;
        for (auto [u, v] : {std::pair{p.red, q.red}, std::pair{p.green, q.green}, std::pair{p.blue, q.blue}}) {
            const double d = (u * a + background * (1 - a)) - (v * b + background * (1 - b));
            squares += d * d;
        }
    }
    return squares;
}

class QuantizedWrite : public testing::TestWithParam<std::tuple<int, int, bool>> {};

TEST_P(QuantizedWrite, KeepsOpacityClassAndTeamValuesOfEveryPixel) {
    const auto [type, depth, dither] = GetParam();
    const Image image = sprite(64);
    const auto read = roundTrip(image, type, depth, dither);
    const auto octree = roundTrip(image, type, depth, dither, nullptr, RLE::PaletteMode::Octree);
    double squares = 0, octreeSquares = 0;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Color p = image.pixels[i], q = decodedAt(*read, i), o = decodedAt(*octree, i);
        ASSERT_EQ(q.alpha == 0, p.alpha == 0) << "pixel " << i;
        if (p.alpha == 0) continue;
        ASSERT_EQ(maskAt(*read, i), depth == 32 ? image.mask[i] : 0) << "pixel " << i;
        // Where the file cannot show the pixel's opacity its colour is chosen
        // for the composite instead (ChoosesColoursForTheOpacityTheFileShows).
        if (RLE::Format::shownOpacity(*RLE::Format::findStoreType(static_cast<std::uint32_t>(type)), p.alpha) != p.alpha)
            continue;
        for (int d : {p.red - q.red, p.green - q.green, p.blue - q.blue}) squares += d * d;
        for (int d : {p.red - o.red, p.green - o.green, p.blue - o.blue}) octreeSquares += d * d;
    }
    EXPECT_LT(squares, 0.75 * octreeSquares) << "no closer than the octree";
}

// A soft-edged disc of few colours: every colour fits the palette, but the
// edge's opacities do not fit the file. The colours stored make up for the
// opacity shown, so the composite comes closer than the original colours at
// that opacity would; opaque pixels keep their colour exactly.
TEST_P(QuantizedWrite, ChoosesColoursForTheOpacityTheFileShows) {
    const auto [type, depth, dither] = GetParam();
    Image disc{40, 40, {}, {}};
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            const double r = std::hypot(x - 19.5, y - 19.5);
            const double opacity = std::clamp((16 - r) / 6, 0.0, 1.0);
            disc.pixels.push_back(Color(static_cast<std::uint8_t>(std::lround(opacity * 255)),
                                        static_cast<std::uint8_t>(200 + x % 4), 40, static_cast<std::uint8_t>(90 + y % 3)));
            disc.mask.push_back(0);
        }
    const auto read = roundTrip(disc, type, depth, dither);
    const RLE::Format::StoreType& storeType = *RLE::Format::findStoreType(static_cast<std::uint32_t>(type));
    double squares = 0, naiveSquares = 0;
    for (std::size_t i = 0; i < disc.pixels.size(); ++i) {
        const Color p = disc.pixels[i], q = decodedAt(*read, i);
        const auto shownOpacity = static_cast<std::uint8_t>(RLE::Format::shownOpacity(storeType, p.alpha));
        ASSERT_EQ(q.alpha, shownOpacity) << "pixel " << i;
        if (p.alpha == 255 && depth == 32) {
            ASSERT_EQ(Color(0, q.red, q.green, q.blue), Color(0, p.red, p.green, p.blue)) << "pixel " << i;
        }
        squares += compositeSquares(p, q);
        const Color stored = RLE::ColorHistogram::keyOf(p, 0, depth);  // as a palette of this depth holds it
        naiveSquares += compositeSquares(p, Color(shownOpacity, stored.red, stored.green, stored.blue));
    }
    // At depth 16 most of the error is the colours' own rounding to RGB565.
    EXPECT_LT(squares, (depth == 32 ? 0.8 : 0.95) * naiveSquares);
}

// The values follow the tuple's order of type, depth and dither and make eight cases.
INSTANTIATE_TEST_SUITE_P(TypesDepthsDithering, QuantizedWrite,
                         testing::Combine(testing::Values(1, 9), testing::Values(32, 16), testing::Bool()));

TEST(QuantizedWrite, IsLosslessWhenTheImageHasAtMost256ColourAndTeamPairsAndOpacitiesTheFileHolds) {
    const Image image = sprite(4, true);  // 4^3 colours, some of them twice with team values: fits
    for (bool dither : {false, true}) {
        const auto read = roundTrip(image, 9, 32, dither);
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            const Color p = image.pixels[i], q = decodedAt(*read, i);
            if (p.alpha == 0) continue;
            ASSERT_EQ(q.alpha, p.alpha) << "pixel " << i;
            ASSERT_EQ(Color(0, q.red, q.green, q.blue), Color(0, p.red, p.green, p.blue)) << "pixel " << i;
            ASSERT_EQ(maskAt(*read, i), image.mask[i]) << "pixel " << i;
        }
    }
}

TEST(QuantizedWrite, ImagesWrittenWithOneSharedPaletteCarryTheSamePaletteBlock) {
    const Image first = sprite(64);
    Image second = sprite(48);
    for (Color& c : second.pixels) c.blue = static_cast<std::uint8_t>(255 - c.blue);
    RLE::PaletteBuilder builder(32);
    builder.add(first.view());
    builder.add(second.view());
    const RLE::Palette shared = builder.build();
    const auto block = [&](const Image& image) {
        RLE::WriteOptions options{9, true, RLE::PaletteMode::Quantize, 32, {}, &shared};
        const std::vector<std::uint8_t> file = RLE::Writer(image.view(), "a.rle", options).writeToMemory();
        // Takes bytes 20 to 1047, so the file must have at least 1048.
        return std::vector<std::uint8_t>(file.begin() + 20, file.begin() + 20 + 4 + 256 * 4);
    };
    EXPECT_EQ(block(first), block(second));
    // Pixel 30 is visible, in row 0 and inside the band, so the value wanted is 95 and not a 0
    // that an empty mask would also give.
    EXPECT_EQ(roundTrip(second, 9, 32, true, &shared)->maskData.get()[30], second.mask[30]);

    RLE::WriteOptions wrongDepth{9, false, RLE::PaletteMode::Quantize, 16, {}, &shared};
    try {
        RLE::Writer(first.view(), "a.rle", wrongDepth).writeToMemory();
        // FAIL() returns from the test and throws nothing the handler below would catch, so a
        // missing refusal is reported.
        FAIL() << "a 32-bit palette was accepted for a 16-bit file";
    } catch (const RLE::Error& e) {
        EXPECT_STREQ(e.what(), "a.rle: The shared palette has another palette depth.");
    }
}

}  // namespace
