#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <set>
#include <vector>

#include "quantize/PaletteBuilder.h"
#include "quantize/Remapper.h"

namespace {

using RLE::Color;

// An image with its own pixel and mask storage.
struct TestImage {
    std::uint32_t width, height;
    std::vector<Color> pixels;
    std::vector<std::uint8_t> mask;

    TestImage(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(w * h), mask(w * h, 0) {}
    RLE::PixelView view(bool withMask = true) const {
        return {width, height, pixels.data(), width, withMask ? mask.data() : nullptr, width};
    }
};

// A smooth image of many colours: a gradient over red and green with a little
// noise in blue.
TestImage gradient(std::uint32_t w, std::uint32_t h) {
    TestImage image(w, h);
    std::uint32_t seed = 12345;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            image.pixels[y * w + x] = Color(255, static_cast<std::uint8_t>(x * 255 / (w - 1)),
                                            static_cast<std::uint8_t>(y * 255 / (h - 1)),
                                            static_cast<std::uint8_t>(96 + (seed >> 16) % 16));
        }
    return image;
}

RLE::Palette paletteOf(const TestImage& image, int depth = 32) {
    RLE::PaletteBuilder builder(depth);
    builder.add(image.view());
    return builder.build();
}

// Every visible pixel's entry, with the entry's team value in alpha.
std::vector<Color> shown(const RLE::Palette& palette, const RLE::RemappedImage& remapped) {
    std::vector<Color> out;
    for (std::size_t i = 0; i < remapped.indices.size(); ++i)
        out.push_back(remapped.opacity[i] == 0 ? Color() : palette.entries.at(remapped.indices[i]));
    return out;
}

TEST(PaletteBuilder, GivesTheExactPaletteForAtMost256ColourAndTeamPairs) {
    // 128 colours, each once without and once with team value 64: 256 pairs.
    TestImage image(256, 2);
    for (std::uint32_t x = 0; x < 256; ++x)
        for (std::uint32_t y = 0; y < 2; ++y) {
            image.pixels[y * 256 + x] = Color(y == 0 ? 255 : 40, static_cast<std::uint8_t>(x / 2), 7,
                                              static_cast<std::uint8_t>(255 - x / 2));
            image.mask[y * 256 + x] = x % 2 ? 64 : 0;
        }
    const RLE::Palette palette = paletteOf(image);
    ASSERT_TRUE(palette.exact);
    ASSERT_EQ(palette.entries.size(), 256u);
    EXPECT_EQ(palette.entries[0], Color(0, 0, 7, 255));  // first appearance comes first
    EXPECT_EQ(palette.entries[1], Color(64, 0, 7, 255));

    for (bool dither : {false, true}) {
        const RLE::RemappedImage remapped = RLE::Remapper(palette).remap(image.view(), dither);
        const std::vector<Color> colours = shown(palette, remapped);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const Color p = image.pixels[i];
            EXPECT_EQ(colours[i], Color(image.mask[i], p.red, p.green, p.blue)) << i;
            EXPECT_EQ(remapped.opacity[i], p.alpha);
        }
    }
}

TEST(PaletteBuilder, At16BitsCountsColoursAsRgb565AndDropsTeamValues) {
    // 512 colours that fall onto 256 RGB565 colours (8-bit values 8k and
    // 8k + 1 round to the same 5-bit value); team values vanish.
    TestImage image(512, 1);
    for (std::uint32_t x = 0; x < 512; ++x) {
        const auto v = static_cast<std::uint8_t>(x / 2);
        image.pixels[x] = Color(255, static_cast<std::uint8_t>((v & 0xF0) / 2 + x % 2), 0,
                                static_cast<std::uint8_t>((v & 0x0F) * 8));
        image.mask[x] = 99;
    }
    const RLE::Palette palette = paletteOf(image, 16);
    EXPECT_TRUE(palette.exact);
    EXPECT_EQ(palette.entries.size(), 256u);
    for (Color e : palette.entries) EXPECT_EQ(e.alpha, 0);

    const RLE::Palette quantised = paletteOf(gradient(64, 64), 16);
    EXPECT_FALSE(quantised.exact);
    for (Color e : quantised.entries) {
        EXPECT_EQ(e, RLE::ColorHistogram::keyOf(e, 0, 16)) << "entries are RGB565 colours";
    }
}

TEST(PaletteBuilder, QuantisesManyColoursCloselyWith256Entries) {
    const TestImage image = gradient(96, 96);
    const RLE::Palette palette = paletteOf(image);
    EXPECT_FALSE(palette.exact);
    EXPECT_EQ(palette.entries.size(), 256u);
    for (bool dither : {false, true}) {
        const std::vector<Color> colours = shown(palette, RLE::Remapper(palette).remap(image.view(), dither));
        double squares = 0;
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const Color p = image.pixels[i], q = colours[i];
            for (int d : {p.red - q.red, p.green - q.green, p.blue - q.blue}) squares += d * d;
        }
        // The colours fill a slab of 255 x 255 x 16, so 256 cubes of side 16
        // would leave a mean squared error of 16^2 / 12 = 21 a channel.
        EXPECT_LT(squares / (3.0 * colours.size()), dither ? 40.0 : 24.0);
    }
}

// The team-colour rules, with and without dithering, for images whose team
// values are few (kept exactly) or many (merged, never to or from zero).
class TeamColour : public testing::TestWithParam<std::tuple<std::uint32_t, bool>> {};

TEST_P(TeamColour, NoPixelGainsLosesOrChangesItsTeamValue) {
    const auto [levels, dither] = GetParam();
    TestImage image = gradient(128, 64);
    for (std::uint32_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t x = i % 128;
        image.mask[i] = x < 32 ? 0 : static_cast<std::uint8_t>(1 + (x * 7 + i / 128) % levels * (254 / levels));
    }
    const RLE::Palette palette = paletteOf(image);
    ASSERT_FALSE(palette.exact);
    std::set<std::uint8_t> used(image.mask.begin(), image.mask.end());
    const std::vector<Color> colours = shown(palette, RLE::Remapper(palette).remap(image.view(), dither));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        ASSERT_EQ(colours[i].alpha == 0, image.mask[i] == 0) << i;
        if (used.size() <= 65) {
            ASSERT_EQ(colours[i].alpha, image.mask[i]) << i;
        }
    }
    std::set<std::uint8_t> kept;
    for (Color e : palette.entries) kept.insert(e.alpha);
    EXPECT_EQ(kept.size(), std::min<std::size_t>(used.size(), 65));
}

INSTANTIATE_TEST_SUITE_P(Levels, TeamColour,
                         testing::Combine(testing::Values(1u, 3u, 64u, 127u), testing::Bool()));

TEST(Remapper, TransparentPixelsStayTransparentAndNeitherGiveNorTakeError) {
    // A left half of one flat colour, a right half mostly transparent with a
    // hidden white, a few visible half-opaque pixels and the gradient below.
    TestImage image = gradient(64, 64);
    const Color flat(255, 120, 60, 30);
    for (std::uint32_t i = 0; i < image.pixels.size(); ++i) {
        const std::uint32_t x = i % 64, y = i / 64;
        if (y >= 32) continue;
        if (x < 32) {
            image.pixels[i] = flat;
        } else {
            image.pixels[i] = (x + y) % 7 == 0 ? Color(1, 120, 60, 30) : Color(0, 255, 255, 255);
        }
    }
    const RLE::Palette palette = paletteOf(image);
    ASSERT_FALSE(palette.exact);
    const RLE::Remapper remapper(palette);
    const RLE::RemappedImage plain = remapper.remap(image.view(), false);
    const RLE::RemappedImage dithered = remapper.remap(image.view(), true);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        ASSERT_EQ(dithered.opacity[i], image.pixels[i].alpha) << i;
        ASSERT_EQ(plain.opacity[i], image.pixels[i].alpha) << i;
    }
    // The flat area is one entry everywhere: no error of the hidden white or of
    // the gradient reaches it, and its own rounding error is too small to tip
    // any pixel to another entry.
    for (std::size_t i = 0; i < 32 * 64; ++i) {
        if (i % 64 < 32) {
            ASSERT_EQ(dithered.indices[i], plain.indices[i]) << i;
        }
    }
}

// Greys 96, 104, 128 and 136 among other entries, remapped with dithering: a
// flat field of 99 (nearest 96) and a busy one whose greys alternate between
// 99 and 131 (nearest 96 and 128), each 64 x 32.
struct GreyFields {
    RLE::Palette palette;
    TestImage image{64, 64};
    RLE::RemappedImage dithered;
    GreyFields() {
        for (int v : {96, 104, 128, 136, 0, 255})
            palette.entries.push_back(Color(0, std::uint8_t(v), std::uint8_t(v), std::uint8_t(v)));
        for (std::uint32_t i = 0; i < image.pixels.size(); ++i) {
            const std::uint32_t x = i % 64, y = i / 64;
            const auto grey = static_cast<std::uint8_t>(y < 32 || (x + y) % 2 ? 99 : 131);
            image.pixels[i] = Color(255, grey, grey, grey);
        }
        dithered = RLE::Remapper(palette).remap(image.view(false), true);
    }
    // The mean and the standard deviation of the shown grey minus the original, over one field.
    std::pair<double, double> error(bool busy) const {
        double sum = 0, squares = 0;
        const std::size_t first = busy ? 32 * 64 : 0;
        for (std::size_t i = first; i < first + 32 * 64; ++i) {
            const double e = palette.entries[dithered.indices[i]].red - image.pixels[i].red;
            sum += e;
            squares += e * e;
        }
        const double n = 32 * 64, mean = sum / n;
        return {mean, std::sqrt(squares / n - mean * mean)};
    }
};

TEST(Remapper, DitheringStaysQuietOnFlatAreas) {
    // Diffusing the flat field's error of 3 between entries 8 apart would
    // scatter 104s over it, a grain of about 4 units; it stays 96 throughout.
    const GreyFields fields;
    EXPECT_LT(fields.error(false).second, 0.5);
}

TEST(Remapper, DitheringStillKeepsTheMeanOfBusyAreas) {
    // Undithered every pixel of the busy field shows 3 too dark; dithering
    // mixes in the entries above until the mean is near the original's.
    const GreyFields fields;
    EXPECT_LT(std::abs(fields.error(true).first), 1.0);
}

TEST(Remapper, GivesEveryVisiblePixelTheNearestEntryOfItsTeam) {
    // Black and other repeated colours right after transparent pixels, and
    // team values 0 and 200.
    TestImage image = gradient(64, 48);
    for (std::uint32_t i = 0; i < image.pixels.size(); ++i) {
        if (i % 5 == 0) image.pixels[i] = Color(0, 255, 255, 255);
        if (i % 5 == 1 || i % 5 == 2) image.pixels[i] = Color(255, 0, 0, 0);
        image.mask[i] = i % 64 < 32 ? 0 : 200;
    }
    const RLE::Palette palette = paletteOf(image);
    ASSERT_FALSE(palette.exact);
    const RLE::RemappedImage remapped = RLE::Remapper(palette).remap(image.view(), false);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Color p = image.pixels[i];
        if (p.alpha == 0) continue;
        int best = 1 << 30;
        for (Color e : palette.entries) {
            if (e.alpha != image.mask[i]) continue;
            const int d = (e.red - p.red) * (e.red - p.red) + (e.green - p.green) * (e.green - p.green) +
                          (e.blue - p.blue) * (e.blue - p.blue);
            best = std::min(best, d);
        }
        const Color got = palette.entries[remapped.indices[i]];
        ASSERT_EQ(got.alpha, image.mask[i]) << i;
        ASSERT_EQ((got.red - p.red) * (got.red - p.red) + (got.green - p.green) * (got.green - p.green) +
                      (got.blue - p.blue) * (got.blue - p.blue),
                  best)
            << i;
    }
}

TEST(PaletteBuilder, OnePaletteServesEveryImageAddedToIt) {
    TestImage reds(32, 32), blues(32, 32);
    for (std::uint32_t i = 0; i < 1024; ++i) {
        reds.pixels[i] = Color(255, static_cast<std::uint8_t>(i / 4), 0, 0);
        blues.pixels[i] = Color(255, 0, 0, static_cast<std::uint8_t>(i / 4));
    }
    RLE::PaletteBuilder builder;
    builder.add(reds.view());
    builder.add(blues.view());
    const RLE::Palette palette = builder.build();
    EXPECT_FALSE(palette.exact);  // 511 colours together
    const RLE::Remapper remapper(palette);
    for (const TestImage* image : {&reds, &blues}) {
        const std::vector<Color> colours = shown(palette, remapper.remap(image->view(), false));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const Color p = image->pixels[i];
            EXPECT_LE(std::abs(p.red - colours[i].red) + std::abs(p.blue - colours[i].blue), 2) << i;
            EXPECT_EQ(colours[i].green, 0);
        }
    }
}

TEST(PaletteBuilder, AnImageWithoutVisiblePixelsGivesAnEmptyExactPalette) {
    TestImage image(4, 4);
    const RLE::Palette palette = paletteOf(image);
    EXPECT_TRUE(palette.exact);
    EXPECT_TRUE(palette.entries.empty());
}

}  // namespace
