// Undithered rows of 4-byte pixels are encoded straight from the image,
// scanning sixteen opacities at a time; rows of an indexed view go through the
// row buffers. Both must give the same bytes for the same pixels, over runs of
// every length and opacities at and around each threshold.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "image/ImageView.h"
#include "rle/Writer.h"

namespace {

using RLE::Color;
using RLE::ImageView;
using RLE::ViewFormat;

struct Case {
    std::uint32_t width;
    int type;
};

class DirectEncoding : public ::testing::TestWithParam<Case> {};

std::vector<std::uint8_t> encode(const ImageView& view, int type) {
    RLE::WriteOptions options;
    options.type = type;
    return RLE::Writer(view, "direct.rle", options).writeToMemory();
}

TEST_P(DirectEncoding, EqualsTheBufferedEncoding) {
    const auto [width, type] = GetParam();
    constexpr std::uint32_t height = 12;
    // The seed depends on width and type, so each case has its own pixels and a failing one can be
    // repeated.
    std::mt19937 random(width * 31 + static_cast<std::uint32_t>(type));
    std::vector<Color> palette(256);
    for (Color& c : palette) c = Color(random());
    // Opacities in stretches of a random length: the thresholds' neighbours,
    // transparent, opaque and anything.
    const std::uint8_t notable[] = {0, 0, 1, 127, 128, 131, 132, 254, 255, 255};
    // Two bytes for each pixel, the palette index and then the opacity; half the size is therefore
    // the number of pixels.
    std::vector<std::uint8_t> indexed(std::size_t{width} * height * 2);
    for (std::size_t i = 0; i < indexed.size() / 2;) {
        // A stretch has 1 to 300 pixels, cut at the end of the image. It may run on into the
        // following rows, and it can be longer than a run count of 255.
        const std::size_t stretch = std::min<std::size_t>(random() % 300 + 1, indexed.size() / 2 - i);
        const std::uint32_t kind = random() % 12;
        for (std::size_t j = 0; j < stretch; ++j, ++i) {
            indexed[2 * i] = static_cast<std::uint8_t>(random());
            // Kinds 0 to 9 hold one opacity from the table for the whole stretch; 10 and 11 draw a
            // new one for each pixel.
            indexed[2 * i + 1] = kind < 10 ? notable[kind] : static_cast<std::uint8_t>(random());
        }
    }
    // Twelve bytes of padding end each row, filled with 0x5A below. An encoder that stepped by
    // width * 4 instead of the stride would take them for pixels from the second row on.
    const std::size_t stride = std::size_t{width} * 4 + 12;
    std::vector<std::uint8_t> bgra(stride * height, 0x5A), rgba(stride * height, 0x5A);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t i = std::size_t{y} * width + x;
            Color c = palette[indexed[2 * i]];
            // The palette entries have random alpha values of their own; the pixel's opacity byte
            // replaces them, so that all three views describe the same pixels.
            c.alpha = indexed[2 * i + 1];
            std::uint8_t* b = &bgra[y * stride + x * 4];
            std::uint8_t* r = &rgba[y * stride + x * 4];
            b[0] = c.blue, b[1] = c.green, b[2] = c.red, b[3] = c.alpha;
            r[0] = c.red, r[1] = c.green, r[2] = c.blue, r[3] = c.alpha;
        }

    ImageView buffered;
    buffered.width = width;
    buffered.height = height;
    buffered.format = ViewFormat::IndexedAlpha8;
    buffered.pixels = indexed.data();
    buffered.stride = static_cast<std::ptrdiff_t>(width) * 2;
    buffered.palette = palette.data();
    buffered.paletteSize = 256;
    const std::vector<std::uint8_t> expected = encode(buffered, type);

    // The copy keeps width and height; the palette is cleared because the 4-byte formats carry
    // their colours in the pixels.
    ImageView direct = buffered;
    direct.palette = nullptr;
    direct.paletteSize = 0;
    direct.stride = static_cast<std::ptrdiff_t>(stride);
    direct.format = ViewFormat::Bgra8;
    direct.pixels = bgra.data();
    EXPECT_EQ(encode(direct, type), expected);
    direct.format = ViewFormat::Rgba8;
    direct.pixels = rgba.data();
    EXPECT_EQ(encode(direct, type), expected);
}

// Pairs the four types without a palette with widths on both sides of the 16-pixel scan step and
// of the run limits 127 and 255; 300 and 1000 need several runs in a row when the opacity stays
// the same.
std::vector<Case> cases() {
    std::vector<Case> all;
    for (const int type : {3, 6, 7, 8})
        for (const std::uint32_t width : {1u, 15u, 16u, 17u, 33u, 127u, 128u, 255u, 256u, 300u, 1000u})
            all.push_back({width, type});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Rows, DirectEncoding, ::testing::ValuesIn(cases()), [](const auto& info) {
    return "type" + std::to_string(info.param.type) + "_width" + std::to_string(info.param.width);
});

}  // namespace
