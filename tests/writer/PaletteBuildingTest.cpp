// The palette of store types 1 and 9: samples, entry order, the palette block
// with 16-bit and 32-bit entries, and masks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>

#include "WriterTestSupport.h"
#include "rle/Reader.h"

namespace {

using RLE::Color;
using namespace wtest;

// Writes tiny images, mostly a single row, and checks the palette block byte by byte along with
// the indices that refer to it. Some tests read the file back to see which mask values survive.
// Images come either as colours or, through a helper here, as an indexed record, since the two are
// sampled differently: with a mask the visible pixels count, without one the visible palette
// entries do.
const Color red = argb(0xFFFF0000);

struct BlockCase {
    const char* name;
    int type;
    int depth;
    // The value expected at byte 20 of the file: 5 goes with 32-bit entries and 3 with 16-bit
    // ones.
    std::uint32_t paletteType;
    // Its length also tells the test the entry size, four or two bytes.
    Bytes firstEntry;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

class PaletteBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(PaletteBlock, HoldsTheEntriesThenZerosUpTo256) {
    const BlockCase& c = GetParam();
    const Bytes file = writeBytes(oneRow({argb(0xFF302010)}, {1}), {.type = c.type, .depth = c.depth});
    EXPECT_EQ(le32(file, 20), c.paletteType);
    const Bytes entries = paletteEntries(file);
    // Gives 1024 bytes for 32-bit entries and 512 for 16-bit ones, though the image uses only one
    // entry.
    ASSERT_EQ(entries.size(), 256 * c.firstEntry.size());
    EXPECT_EQ(Bytes(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(c.firstEntry.size())),
              c.firstEntry);
    EXPECT_TRUE(std::all_of(entries.begin() + static_cast<std::ptrdiff_t>(c.firstEntry.size()), entries.end(),
                            [](std::uint8_t b) { return b == 0; }));
}

// RGB565 of red 0x30, green 0x20, blue 0x10 is 0x3102; a 16-bit entry has no mask.
INSTANTIATE_TEST_SUITE_P(Cases, PaletteBlock,
                         ::testing::Values(BlockCase{"Type1Entries32", 1, 32, 5, {0x10, 0x20, 0x30, 0x01}},
                                           BlockCase{"Type9Entries32", 9, 32, 5, {0x10, 0x20, 0x30, 0x01}},
                                           BlockCase{"Type1Entries16", 1, 16, 3, {0x02, 0x31}},
                                           BlockCase{"Type9Entries16", 9, 16, 3, {0x02, 0x31}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Both pixels have opacity 0, one of them with a red colour underneath. That red must not reach
// the palette, so all 256 * 4 bytes are zero.
TEST(PaletteBuilding, NoVisiblePixelsWithTheExactPickerGiveAnAllZeroPalette) {
    const Bytes entries = paletteEntries(writeBytes(oneRow({argb(0x00FF0000), argb(0)}), {.type = 9}));
    EXPECT_EQ(entries, Bytes(1024, 0));
}

TEST(PaletteBuilding, NoVisiblePixelsWithTheOctreeGiveTheGrid) {
    const Bytes entries =
        paletteEntries(writeBytes(oneRow({argb(0x00FF0000)}), {.type = 1, .quantize = true}));
    for (std::size_t i = 0; i < 256; ++i) {
        // The first 64 entries must have blue, green and red all nonzero. For the other 192 at
        // least one of the three must be zero, and the mask byte is zero throughout.
        const bool grid = i < 64;
        EXPECT_EQ(entries[4 * i] != 0 && entries[4 * i + 1] != 0 && entries[4 * i + 2] != 0, grid) << i;
        EXPECT_EQ(entries[4 * i + 3], 0) << i;
    }
}

TEST(PaletteBuilding, OctreeEntriesAreCellCentres) {
    const Bytes file = writeBytes(oneRow({red}, {255}), {.type = 9, .quantize = true});
    auto image = RLE::Reader("q.rle").read(file);
    // The octree stores the middle of a cell, not the sample. A cell of eight values starting at
    // 248 has its centre at 248 + 4 = 252, so the mask value 255 comes back as 252.
    EXPECT_EQ(image->maskData[0], 252);
}

// The same colour under two mask values is two entries, and the mask comes
// back from a 32-bit palette only.
struct MaskCase {
    int type;
    int depth;
    // What the second pixel's 255 reads back as: itself from 32-bit entries, 0 from 16-bit ones.
    std::uint8_t secondMask;
};

class PaletteMasks : public ::testing::TestWithParam<MaskCase> {};

// The row holds two opaque pixels with indices 0 and 1, at either depth. So the entries stay
// separate in a 16-bit palette too, even though it cannot store the mask that distinguishes them.
TEST_P(PaletteMasks, MakeTwoEntriesOfOneColour) {
    const MaskCase& c = GetParam();
    const Bytes file = writeBytes(oneRow({red, red}, {0, 255}), {.type = c.type, .depth = c.depth});
    EXPECT_EQ(rowBytes(file, 0), (Bytes{0, 2, 0, 1}));
    auto image = RLE::Reader("m.rle").read(file);
    EXPECT_EQ(image->maskData[0], 0);
    EXPECT_EQ(image->maskData[1], c.secondMask);
}

INSTANTIATE_TEST_SUITE_P(Cases, PaletteMasks,
                         ::testing::Values(MaskCase{1, 32, 255}, MaskCase{9, 32, 255}, MaskCase{1, 16, 0},
                                           MaskCase{9, 16, 0}),
                         [](const auto& info) {
                             return "Type" + std::to_string(info.param.type) + "Depth" +
                                    std::to_string(info.param.depth);
                         });

// Makes an image one row high whose width is the number of indices, so the strides equal the
// width. The arrays are fresh copies because the bitmap takes them over. A mask, if given, must
// have as many bytes as there are indices.
std::unique_ptr<RLE::Bitmap> indexedImage(const std::vector<Color>& palette, const Bytes& indices,
                                          const Bytes& mask) {
    const auto width = static_cast<std::uint32_t>(indices.size());
    RLE::auto_array<unsigned char> data(new unsigned char[width]);
    std::memcpy(data.get(), indices.data(), width);
    RLE::auto_array<Color> colors(new Color[palette.size()]);
    std::copy(palette.begin(), palette.end(), colors.get());
    const auto count = static_cast<std::uint16_t>(palette.size());
    // An empty mask selects the constructor without one, so the image really has no mask rather
    // than a mask of zeros.
    if (mask.empty())
        return std::make_unique<RLE::Bitmap>(width, 1, RLE::PixelFormat::Indexed8Bpp, std::move(data),
                                             static_cast<std::int32_t>(width), std::move(colors), count, "");
    RLE::auto_array<unsigned char> maskData(new unsigned char[width]);
    std::memcpy(maskData.get(), mask.data(), width);
    return std::make_unique<RLE::Bitmap>(width, 1, RLE::PixelFormat::Indexed8Bpp, std::move(data),
                                         static_cast<std::int32_t>(width), std::move(colors), count,
                                         std::move(maskData), static_cast<std::int32_t>(width), "");
}

Bytes entryBytes(std::initializer_list<Color> colors) {
    Bytes out;
    // The little-endian form puts blue first and the alpha byte last, so callers pass the mask
    // value in the alpha position.
    for (Color c : colors) vtest::appendLe32(out, c.argb());
    return out;
}

TEST(PaletteBuilding, IndexedImageWithoutMaskSamplesItsVisiblePaletteEntries) {
    std::vector<Color> palette;
    // Entry i has green and blue equal to i + 1 and no red, so the sixteen colours are distinct
    // until entry 12 is overwritten below.
    for (std::uint32_t i = 0; i < 16; ++i) palette.push_back(argb(0xFF000000 | (i + 1) * 0x000101));
    palette[3].alpha = 0;
    palette[9].alpha = 0;
    // Of sixteen entries two are now invisible, and the next line makes entry 12 repeat entry 5,
    // which leaves 16 - 3 = 13 samples.
    palette[12] = palette[5];
    // Only index 15 is used by a pixel; every visible entry is a sample anyway.
    const Bytes file = writeBytes(*indexedImage(palette, {15}, {}), {.type = 1});
    Bytes expected;
    for (std::uint32_t i = 0; i < 16; ++i)
        if (i != 3 && i != 9 && i != 12) vtest::appendLe32(expected, Color(0, palette[i].red, palette[i].green, palette[i].blue).argb());
    ASSERT_EQ(expected.size(), 13u * 4);
    const Bytes entries = paletteEntries(file);
    EXPECT_EQ(Bytes(entries.begin(), entries.begin() + 13 * 4), expected);
    EXPECT_EQ(Bytes(entries.begin() + 13 * 4, entries.end()), Bytes((256 - 13) * 4, 0));
    // Source index 15 becomes 12, because the dropped entries 3, 9 and 12 all come before it.
    EXPECT_EQ(rowBytes(file, 0), (Bytes{0, 1, 12}));
}

TEST(PaletteBuilding, IndexedImageWithMaskSamplesItsVisiblePixels) {
    const Color a = argb(0xFF010203), hidden = argb(0x00040506), c = argb(0xFF070809);
    // The visible pixels pair up as c with 5, a with 6, c with 8 and a with 6 again. That makes
    // three entries, c twice under different masks, while the value 7 belongs to the invisible
    // pixel and is not sampled.
    const Bytes file = writeBytes(*indexedImage({a, hidden, c}, {2, 0, 1, 2, 0}, {5, 6, 7, 8, 6}), {.type = 1});
    const Bytes entries = paletteEntries(file);
    EXPECT_EQ(Bytes(entries.begin(), entries.begin() + 12),
              entryBytes({Color(5, 7, 8, 9), Color(6, 1, 2, 3), Color(8, 7, 8, 9)}));
    EXPECT_EQ(entries[12 + 3], 0);
    // Two visible pixels with entries 0 and 1, one transparent pixel, then two visible ones with
    // entries 2 and 1.
    EXPECT_EQ(rowBytes(file, 0), (Bytes{0, 2, 0, 1, 1, 2, 2, 1}));
}

TEST(PaletteBuilding, IndexedImageAsColoursWithOpacity) {
    const Color a = argb(0xFFFF0000), half = argb(0x80FF0000), hidden = argb(0x00FF0000);
    const Bytes file = writeBytes(*indexedImage({a, half, hidden}, {1, 2, 0}, {}), {.type = 8});
    const Bytes redBytes = colorBytes(a);
    // Opacity comes from the palette entry of each index. The count 129 is the flag 128 plus one
    // pixel, and opacity 0x80 is stored as 16; then come one transparent pixel and one opaque
    // pixel without an opacity byte.
    EXPECT_EQ(rowBytes(file, 0), cat({{0, 129, 16}, redBytes, {1, 1}, redBytes}));
}

}  // namespace
