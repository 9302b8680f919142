/*
 * Decodes small hand-written RLE files and compares pixels, mask, strides and description with
 * expected values. RleFileBuilder lays out the header, palette and row table, the tests give the
 * run bytes of each row, and decode() passes the result to the reader from memory. pixelAt,
 * row0Pixels and row0Mask then read the bitmap back. One test compares the builder's output with
 * literal bytes, which anchors the rest, since an error shared by builder and reader would
 * otherwise go unseen.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rle/Reader.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using RLE::Color;
using vtest::Bytes;
using vtest::RleFileBuilder;

std::unique_ptr<RLE::Bitmap> decode(const Bytes& bytes) { return RLE::Reader("mem.rle").read(bytes); }

// Rows are found by the stride, not by 4 * width, and memcpy copies the pixel without relying on
// alignment. x and y are not checked against the image.
Color pixelAt(const RLE::Bitmap& image, std::uint32_t x, std::uint32_t y) {
    Color c;
    std::memcpy(&c, image.data.get() + std::size_t{y} * image.stride + 4 * x, 4);
    return c;
}

std::vector<std::uint32_t> row0Pixels(const RLE::Bitmap& image) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t x = 0; x < image.width; ++x) out.push_back(pixelAt(image, x, 0).argb());
    return out;
}

// Copies one byte per pixel and leaves out the padding at the row's end. The image must have a
// mask.
std::vector<std::uint8_t> row0Mask(const RLE::Bitmap& image) {
    return {image.maskData.get(), image.maskData.get() + image.width};
}

Bytes example41() {
    return RleFileBuilder(3, 2, 3)
        .row({0x01, 0x02, 0x00, 0xF8, 0xE0, 0x07})
        .row({0x00, 0x02, 0x1F, 0x00, 0x1F, 0x00, 0x01})
        .bytes();
}

TEST(Reader, DecodesTheFortyOneByteExample) {
    const Bytes bytes = example41();
    // The data size 0x15 is 21: an 8-byte table and 13 row bytes. Row offsets count from the start
    // of the table, so the first row is at 8 and the second, after 6 bytes, at 14.
    const Bytes expected = {0x52, 0x4C, 0x15, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0,
                            0x08, 0, 0, 0, 0x0E, 0, 0, 0,
                            0x01, 0x02, 0x00, 0xF8, 0xE0, 0x07,
                            0x00, 0x02, 0x1F, 0x00, 0x1F, 0x00, 0x01};
    ASSERT_EQ(bytes, expected);

    auto image = decode(bytes);
    EXPECT_EQ(image->width, 3u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->format, RLE::PixelFormat::Argb32Bpp);
    EXPECT_EQ(image->stride, 12);
    EXPECT_FALSE(image->hasMask());
    EXPECT_EQ(image->maskData.get(), nullptr);
    EXPECT_EQ(image->description, "type 3 (16 bpp)");
    const std::uint32_t expectedPixels[2][3] = {{0x00000000, 0xFFFF0000, 0xFF00FF00},
                                                {0xFF0000FF, 0xFF0000FF, 0x00000000}};
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            EXPECT_EQ(pixelAt(*image, x, y).argb(), expectedPixels[y][x]) << x << "," << y;
}

TEST(Reader, ReadsAFileLikeTheSameBytesInMemory) {
    vtest::TempDir dir;
    const std::string path = dir.file("example.rle");
    vtest::writeFile(path, example41());
    auto fromFile = RLE::Reader(path).read();
    auto fromMemory = decode(example41());
    ASSERT_EQ(fromFile->height * fromFile->stride, fromMemory->height * fromMemory->stride);
    EXPECT_EQ(std::memcmp(fromFile->data.get(), fromMemory->data.get(), 24), 0);
    EXPECT_EQ(fromFile->description, fromMemory->description);
}

// The first component is not opacity here: the decoder is expected to put it in the mask as the
// team color and to give a plain pixel full alpha.
const std::vector<Color> teamPalette = {Color(7, 10, 20, 30), Color(200, 1, 2, 3), Color(0, 255, 128, 0)};

struct PixelCase {
    const char* name;
    std::uint32_t storeType;
    bool palette32;  // else a 16-bit palette, for paletted types
    std::uint32_t width;
    Bytes row;
    std::vector<std::uint32_t> pixels;  // packed ARGB
    std::vector<std::uint8_t> mask;     // empty for unpaletted types
    friend void PrintTo(const PixelCase& c, std::ostream* os) { *os << c.name; }
};

Bytes repeat(Bytes prefix, Bytes unit, int times) {
    for (int i = 0; i < times; ++i) prefix.insert(prefix.end(), unit.begin(), unit.end());
    return prefix;
}

class StoreTypePixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(StoreTypePixels, DecodeToTheirMeaning) {
    const PixelCase& c = GetParam();
    RleFileBuilder file(c.width, 1, c.storeType);
    if (c.storeType == 1 || c.storeType == 9) {
        if (c.palette32)
            file.palette32(teamPalette);
        else
            file.palette16({0xFFFF, 0xF800, 0x001F});
    }
    auto image = decode(file.row(c.row).bytes());
    EXPECT_EQ(row0Pixels(*image), c.pixels);
    // A paletted image is expected to have a mask even when all its values are 0, so an empty
    // list, not zeros, stands for no mask.
    if (c.mask.empty()) {
        EXPECT_FALSE(image->hasMask());
    } else {
        ASSERT_TRUE(image->hasMask());
        EXPECT_EQ(row0Mask(*image), c.mask);
    }
}

// From opacity 0 to 31 the expected alpha agrees with opacity * 255 / 31, rounded: 16 gives 131.6,
// so 132 or 0x84. A shadow byte s counts as opacity 32 - s, so 17 gives 15 and 0x7B, and 32 gives
// 0. In store type 9 bit 7 of the count byte flags pixels with an opacity byte each, so 200 is 128
// + 72; in type 1 the same byte is a plain 200. Opacity leaves the mask alone: entry 1 keeps its
// 200 beside an opacity of 16.
INSTANTIATE_TEST_SUITE_P(
    Reader, StoreTypePixels,
    ::testing::Values(
        PixelCase{"Type1Entries", 1, true, 4, {1, 3, 0, 1, 2},
                  {0, 0xFF0A141E, 0xFF010203, 0xFFFF8000}, {0, 7, 200, 0}},
        PixelCase{"Type1SixteenBitPaletteHasNoTeamColor", 1, false, 3, {0, 3, 0, 1, 2},
                  {0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF}, {0, 0, 0}},
        PixelCase{"Type1CountIsNotAFlag", 1, true, 200, repeat({0, 200}, {1}, 200),
                  std::vector<std::uint32_t>(200, 0xFF010203), std::vector<std::uint8_t>(200, 200)},
        PixelCase{"Type9FlaggedAndPlain", 9, true, 6, {0, 0x83, 31, 0, 16, 1, 0, 2, 0, 0x03, 0, 1, 2},
                  {0xFF0A141E, 0x84010203, 0x00FF8000, 0xFF0A141E, 0xFF010203, 0xFFFF8000},
                  {7, 200, 0, 7, 200, 0}},
        PixelCase{"Type9CountByte200Is72FlaggedPixels", 9, true, 72, repeat({0, 200}, {31, 1}, 72),
                  std::vector<std::uint32_t>(72, 0xFF010203), std::vector<std::uint8_t>(72, 200)},
        PixelCase{"Type3WhiteAndRed", 3, true, 3, {1, 2, 0xFF, 0xFF, 0x00, 0xF8},
                  {0, 0xFFFFFFFF, 0xFFFF0000}, {}},
        PixelCase{"Type6Shadows", 6, true, 4, {1, 2, 1}, {0, 0x84000000, 0x84000000, 0}, {}},
        PixelCase{"Type7FlaggedShadows", 7, true, 2, {0, 0x82, 17, 32}, {0x7B000000, 0x00000000}, {}},
        PixelCase{"Type7PlainShadows", 7, true, 2, {0, 0x02}, {0x84000000, 0x84000000}, {}},
        PixelCase{"Type8Opacities", 8, true, 3, {0, 0x82, 31, 0x00, 0xF8, 16, 0x1F, 0x00, 0, 1, 0xE0, 0x07},
                  {0xFFFF0000, 0x840000FF, 0xFF00FF00}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct DescriptionCase {
    std::uint32_t storeType;
    int palette;  // 0 none, 16 or 32
    const char* text;
};

TEST(Reader, ComposesTheDescription) {
    const DescriptionCase table[] = {
        {1, 16, "type 1 (paletted 16 bit, 256 colors)"},
        {9, 32, "type 9 (paletted 32 bit, 256 colors + team color)"},
        {3, 0, "type 3 (16 bpp)"},
        {3, 32, "type 3 (16 bpp) (paletted 32 bit, 256 colors + team color)"},
        {6, 0, "type 6 (shadow)"},
        {7, 0, "type 7 (shadow + alpha)"},
        {8, 0, "type 8 (16 bpp + alpha)"},
    };
    for (const DescriptionCase& c : table) {
        RleFileBuilder file(1, 1, c.storeType);
        if (c.palette == 16) file.palette16({0});
        if (c.palette == 32) file.palette32({Color(0xFF000000u)});
        // A transparent run of 1 fills the row in every store type listed, so one row serves the
        // whole table.
        EXPECT_EQ(decode(file.row({1}).bytes())->description, c.text);
    }
}

TEST(Reader, EmptyImagesHaveNoRowBytes) {
    auto none = decode(RleFileBuilder(7, 0, 3).bytes());
    EXPECT_EQ(none->height, 0u);
    EXPECT_EQ(none->description, "type 3 (16 bpp)");

    // Rows of width 0 need no bytes, so the three offsets all name the end of the table, 3 * 4 =
    // 12, and the last 12 bytes of the file are the table.
    const Bytes narrow = RleFileBuilder(0, 3, 9).palette32({}).bytes();
    const Bytes table(narrow.end() - 12, narrow.end());
    EXPECT_EQ(table, (Bytes{12, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0}));
    auto empty = decode(narrow);
    EXPECT_EQ(empty->width, 0u);
    EXPECT_EQ(empty->height, 3u);
}

TEST(Reader, StridesFollowTheWidth) {
    // Mask rows are padded to a multiple of 4: 5 pixels take 8 bytes, 8 take 8 and 1 takes 4.
    const struct {
        std::uint32_t width;
        std::int32_t stride, maskStride;
    } table[] = {{5, 20, 8}, {8, 32, 8}, {1, 4, 4}};
    for (const auto& c : table) {
        RleFileBuilder file(c.width, 2, 1);
        file.palette32(teamPalette);
        Bytes row{0, static_cast<std::uint8_t>(c.width)};
        row.insert(row.end(), c.width, 0);
        auto image = decode(file.row(row).row(row).bytes());
        EXPECT_EQ(image->stride, c.stride);
        EXPECT_EQ(image->maskStride, c.maskStride);
        // Palette entry 0 has the team color 7; bytes past the width are padding and must be 0.
        for (std::int32_t i = 0; i < 2 * c.maskStride; ++i)
            EXPECT_EQ(image->maskData[i], i % c.maskStride < std::int32_t(c.width) ? 7 : 0) << i;
    }
}

TEST(Reader, ToleratesOneZeroByteBeforeARow) {
    const Bytes plain = RleFileBuilder(2, 2, 6).row({0, 2}).row({1, 1}).bytes();
    const Bytes gapFirst = RleFileBuilder(2, 2, 6).gapBeforeNextRow({0}).row({0, 2}).row({1, 1}).bytes();
    const Bytes gapSecond = RleFileBuilder(2, 2, 6).row({0, 2}).gapBeforeNextRow({0}).row({1, 1}).bytes();
    auto expected = decode(plain);
    for (const Bytes& bytes : {gapFirst, gapSecond}) {
        auto image = decode(bytes);
        EXPECT_EQ(std::memcmp(image->data.get(), expected->data.get(), 16), 0);
    }
}

TEST(Reader, RowEndingInATransparentRunLeavesTheNextRowItsOwnCount) {
    // The first row is full after its transparent run of 2 and has no count byte. Reading one
    // anyway would take the 0 that starts the next row.
    auto image = decode(RleFileBuilder(2, 2, 3).row({2}).row({0, 2, 0xFF, 0xFF, 0xFF, 0xFF}).bytes());
    EXPECT_EQ(pixelAt(*image, 1, 0).argb(), 0u);
    EXPECT_EQ(pixelAt(*image, 0, 1).argb(), 0xFFFFFFFFu);
}

TEST(Reader, IgnoresDataSizeAndTrailingBytes) {
    Bytes bytes = RleFileBuilder(1, 1, 6).row({0, 1}).trailing({9, 9, 9}).bytes();
    // Byte 2 is the low byte of the data size, 6 here for a 4-byte table and 2 row bytes. The
    // wrong value must not matter.
    bytes[2] = 0xEE;
    EXPECT_EQ(pixelAt(*decode(bytes), 0, 0).argb(), 0x84000000u);
}

}  // namespace
