// Paletted sprites as palette PNGs: when that is lossless, and what the
// palette and the PNG's transparency chunk then hold.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "IndexedPicture.h"
#include "Png.h"

namespace {

// Entries 0..n-1 as team << 24 | RGB, distinct colours, team values set.
std::vector<std::uint32_t> filePalette(std::size_t n) {
    std::vector<std::uint32_t> palette;
    // Entry 1 becomes 7 << 24 | 0x020406, or 0x07020406. The factor 0x010203 is odd, so the low 24
    // bits differ for all 256 entries.
    for (std::uint32_t i = 0; i < n; ++i) palette.push_back((i * 7 % 256) << 24 | (i + 1) * 0x010203);
    return palette;
}

// A picture as index and alpha pairs, with the expected outcome. Where indexed is false no picture
// may be returned, and transparentEntry plays no part.
struct Case {
    const char* name;
    std::size_t paletteSize;
    std::vector<std::uint8_t> indexAlpha;  // pairs
    bool indexed;
    int transparentEntry;  // -1: no transparent pixels
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::uint8_t> everyIndexOnce() {
    std::vector<std::uint8_t> pairs;
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int i = 0; i < 256; ++i) pairs.insert(pairs.end(), {static_cast<std::uint8_t>(i), 255});
    return pairs;
}

std::vector<std::uint8_t> plus(std::vector<std::uint8_t> a, std::vector<std::uint8_t> b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Each row needs a multiple of four pixels, as the test fixes the height at 4; that is why four
// pixels follow the 256 of everyIndexOnce. In the second row entries 0, 1 and 2 are seen, so 3 is
// the lowest free one. A pixel with index 4 and alpha 0 rules out a palette PNG, because its index
// would be lost.
const Case cases[] = {
    {"Opaque", 3, {0, 255, 2, 255, 1, 255, 2, 255}, true, -1},
    {"TransparentTakesTheLowestUnusedEntry", 256, {0, 255, 1, 255, 0, 0, 2, 255}, true, 3},
    {"UnusedEntryZeroServes", 256, {5, 255, 0, 0, 7, 255, 0, 0}, true, 0},
    {"PartialOpacity", 256, {0, 255, 1, 132, 0, 0, 2, 255}, false, -1},
    {"InvisiblePixelWithAColour", 256, {0, 255, 4, 0, 0, 0, 2, 255}, false, -1},
    {"EveryEntrySeenAndTransparentPixels", 256, plus(everyIndexOnce(), {0, 0, 0, 0, 0, 0, 0, 0}),
     false, -1},
    {"EveryEntrySeenNoTransparency", 256, plus(everyIndexOnce(), {9, 255, 9, 255, 9, 255, 9, 255}),
     true, -1},
};

class IndexedPicture : public testing::TestWithParam<Case> {};

TEST_P(IndexedPicture, KeepsTheFilesPaletteOrderWhereLossless) {
    const Case& c = GetParam();
    const auto palette = filePalette(c.paletteSize);
    // Two bytes per pixel and four rows give the divisor 8: 520 bytes make a width of 65. The u
    // suffix matters, since one auto must deduce the same type for both variables.
    const auto width = static_cast<std::uint32_t>(c.indexAlpha.size() / 8), height = 4u;
    const auto picture = cli::indexedPicture(width, height, palette, c.indexAlpha);
    ASSERT_EQ(picture.has_value(), c.indexed);
    if (!picture) return;
    ASSERT_EQ(picture->palette.size(), palette.size());
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // The team value in the top byte gives way to full opacity, so 0x07020406 turns into
        // 0xff020406. With transparentEntry at -1 no entry matches and all must be opaque.
        const std::uint32_t want = static_cast<int>(i) == c.transparentEntry
                                       ? 0u
                                       : 0xff000000u | (palette[i] & 0xffffff);
        EXPECT_EQ(picture->palette[i], want) << "entry " << i;
    }
    for (std::size_t p = 0; p < picture->pixels.size(); ++p) {
        const bool visible = c.indexAlpha[2 * p + 1] == 255;
        // Invisible pixels must all point to the one transparent entry, whatever index they had.
        EXPECT_EQ(picture->pixels[p], visible ? c.indexAlpha[2 * p] : c.transparentEntry)
            << "pixel " << p;
    }

    // The PNG holds the same palette, with opacity only up to the last
    // entry that is not opaque.
    const cli::Bytes png = cli::writePng(*picture);
    // Reading the file back shows that unused entries and the palette's length survive, and that
    // entries without a stored opacity come back opaque.
    const cli::PngImage back = cli::readPngImage(png);
    EXPECT_EQ(back.layout, cli::PngImage::Layout::Indexed);
    EXPECT_EQ(back.palette, picture->palette);
    EXPECT_EQ(back.pixels, picture->pixels);
}

INSTANTIATE_TEST_SUITE_P(Cases, IndexedPicture, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
