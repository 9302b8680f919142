// What encode makes of its PNG inputs: palette PNGs keep their palette, masks
// come from greyscale or palette PNGs, and a mask must fit its image.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Bombs.h"
#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace {

// The 32-bit palette block of an RLE file: entries as blue, green, red, mask
// right after the 20-byte header and the 4-byte palette type.
std::vector<std::uint32_t> paletteOf(const vtest::Bytes& rle, std::size_t count) {
    std::vector<std::uint32_t> entries;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 24 + 4 * i;
        entries.push_back(std::uint32_t{rle.at(at + 3)} << 24 |
                          std::uint32_t{rle.at(at + 2)} << 16 | std::uint32_t{rle.at(at + 1)} << 8 |
                          rle.at(at));
    }
    return entries;
}

// Two pixels in each PNG colour type and bit depth, and the 8-bit RGBA that
// decoding the encoded file gives back. Only 8-bit palette PNGs go to the
// library as indexed images; the others are expanded to RGBA on reading.
struct ColourType {
    const char* name;
    vtest::RawPng png;
    std::vector<std::uint8_t> rgba;
};

void PrintTo(const ColourType& c, std::ostream* os) { *os << c.name; }

const ColourType colourTypes[] = {
    {"grey1", {2, 1, 0, 1, {0b1000'0000}, {}}, {255, 255, 255, 255, 0, 0, 0, 255}},
    {"grey4", {2, 1, 0, 4, {0x3c}, {}}, {51, 51, 51, 255, 204, 204, 204, 255}},
    {"grey8", {2, 1, 0, 8, {10, 200}, {}}, {10, 10, 10, 255, 200, 200, 200, 255}},
    {"grey16",
     {2, 1, 0, 16, {0x12, 0x34, 0xab, 0xcd}, {}},
     {0x12, 0x12, 0x12, 255, 0xab, 0xab, 0xab, 255}},
    {"greyAlpha8", {2, 1, 4, 8, {10, 132, 200, 255}, {}}, {10, 10, 10, 132, 200, 200, 200, 255}},
    {"rgb8", {2, 1, 2, 8, {1, 2, 3, 4, 5, 6}, {}}, {1, 2, 3, 255, 4, 5, 6, 255}},
    {"rgba16",
     {2, 1, 6, 16, {1, 9, 2, 9, 3, 9, 255, 255, 4, 0, 5, 0, 6, 0, 132, 0}, {}},
     {1, 2, 3, 255, 4, 5, 6, 132}},
    {"palette4",
     {2, 1, 3, 4, {0x10}, {0xff102030, 0x84405060}},
     {0x40, 0x50, 0x60, 132, 0x10, 0x20, 0x30, 255}},
    {"palette8",
     {2, 1, 3, 8, {1, 0}, {0xff102030, 0x84405060}},
     {0x40, 0x50, 0x60, 132, 0x10, 0x20, 0x30, 255}},
};

class AnyColourType : public testing::TestWithParam<ColourType> {};

TEST_P(AnyColourType, IsReadAsItsColours) {
    vtest::TempDir dir;
    vtest::writeRawPng(dir.path() / "in.png", GetParam().png);
    const auto r = vtest::runTool({"encode", "in.png", "--type", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(vtest::runTool({"decode", "in.rle", "-o", "back.png"}, dir.path()).status, 0);
    EXPECT_EQ(vtest::readPngFile(dir.path() / "back.png").pixels, GetParam().rgba);
}

INSTANTIATE_TEST_SUITE_P(EncodeInput, AnyColourType, testing::ValuesIn(colourTypes),
                         [](const testing::TestParamInfo<ColourType>& info) {
                             return std::string(info.param.name);
                         });

TEST(EncodeInput, PalettePngKeepsItsPaletteOrder) {
    vtest::TempDir dir;
    // Entries deliberately not in the order the pixels first use them.
    const std::vector<std::uint32_t> palette = {0xff102030, 0xff0000ff, 0xffffffff, 0xff00ff00,
                                                0xff808080};
    const std::vector<std::uint8_t> indices = {2, 2, 4, 1, 0, 3, 3, 1, 0, 4, 2, 1};
    vtest::writePalettePng(dir.path() / "pal.png", 4, 3, indices, palette);

    const auto r = vtest::runTool({"encode", "pal.png", "--type", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Without a mask every entry is stored with team-colour value 0.
    std::vector<std::uint32_t> expected;
    for (std::uint32_t c : palette) expected.push_back(c & 0x00ffffff);
    EXPECT_EQ(paletteOf(vtest::readFile(dir.path() / "pal.rle"), palette.size()), expected);

    ASSERT_EQ(vtest::runTool({"decode", "pal.rle", "-o", "back.png"}, dir.path()).status, 0);
    std::vector<std::uint8_t> rgba;
    for (std::uint8_t i : indices) {
        const std::uint32_t c = palette[i];
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                     static_cast<std::uint8_t>(c), 255});
    }
    EXPECT_EQ(vtest::readPngFile(dir.path() / "back.png").pixels, rgba);
}

// A palette PNG given as the mask gives its indices as the mask values.
TEST(EncodeInput, PaletteMaskGivesItsIndices) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "unit.png", vtest::sprite(5));
    std::vector<std::uint8_t> indices(16 * 12);
    for (std::size_t i = 0; i < indices.size(); ++i)
        indices[i] = static_cast<std::uint8_t>(i % 7 * 30);
    std::vector<std::uint32_t> greys;
    for (std::uint32_t v = 0; v < 256; ++v) greys.push_back(0xff000000 | (255 - v) * 0x010101);
    vtest::writePalettePng(dir.path() / "team.png", 16, 12, indices, greys);

    const auto r =
        vtest::runTool({"encode", "unit.png", "--mask", "team.png", "--type", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(vtest::runTool({"decode", "unit.rle", "-o", "back.png"}, dir.path()).status, 0);
    const auto image = vtest::readPngFile(dir.path() / "unit.png");
    const auto mask = vtest::readMaskFile(dir.path() / "back.mask.png");
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const bool visible = image.pixels[4 * i + 3] != 0;
        EXPECT_EQ(mask.pixels[i], visible ? indices[i] : 0) << "pixel " << i;
    }
}

// Greyscale masks of any depth give their 8-bit grey values, and colour
// types without colours their grey levels on black; PNGs with colours are
// refused as masks.
TEST(EncodeInput, MaskPngsOfEveryGreyDepth) {
    struct MaskCase {
        vtest::RawPng png;
        std::vector<std::uint8_t> values;  // empty: refused
    };
    const MaskCase masks[] = {
        {{2, 1, 0, 2, {0b0111'0000}, {}}, {85, 255}},
        {{2, 1, 0, 4, {0x3c}, {}}, {51, 204}},
        {{2, 1, 0, 16, {0x12, 0x34, 0xab, 0xcd}, {}}, {0x12, 0xab}},
        {{2, 1, 2, 8, {1, 2, 3, 4, 5, 6}, {}}, {}},
        {{2, 1, 4, 8, {1, 255, 2, 255}, {}}, {1, 2}},
        {{2, 1, 2, 8, {10, 10, 10, 200, 200, 200}, {}}, {10, 200}},
        {{2, 1, 6, 8, {255, 255, 255, 255, 200, 200, 200, 128}, {}}, {255, 100}},
        {{2, 1, 6, 16, {0x80, 0, 0x80, 0, 0x80, 0, 0xff, 0xff, 1, 2, 3, 4, 5, 6, 0xff, 0xff}, {}}, {}},
    };
    for (const MaskCase& m : masks) {
        vtest::TempDir dir;
        vtest::writeRawPng(dir.path() / "in.png", {2, 1, 2, 8, {1, 2, 3, 4, 5, 6}, {}});
        vtest::writeRawPng(dir.path() / "in.mask.png", m.png);
        const auto r = vtest::runTool({"encode", "in.png", "--type", "9"}, dir.path());
        SCOPED_TRACE("mask colour type " + std::to_string(m.png.colorType) + ", depth " +
                     std::to_string(m.png.bitDepth));
        if (m.values.empty()) {
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find("vantrel: in.mask.png: "), std::string::npos) << r.err;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(vtest::runTool({"decode", "in.rle", "-o", "back.png"}, dir.path()).status, 0);
        EXPECT_EQ(vtest::readMaskFile(dir.path() / "back.mask.png").pixels, m.values);
    }
}

TEST(EncodeInput, MaskOfAnotherSizeIsRefused) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "unit.png", vtest::sprite(6));
    vtest::writePngFile(dir.path() / "unit.mask.png",
                        vtest::greyImage(3, 2, std::vector<std::uint8_t>(6, 9)));
    const auto r = vtest::runTool({"encode", "unit.png", "--type", "9"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vantrel: unit.mask.png: "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "unit.rle"));

    const auto without =
        vtest::runTool({"encode", "unit.png", "--type", "9", "--no-mask"}, dir.path());
    EXPECT_EQ(without.status, 0) << without.err;
}

// One rule at every bit depth: an index beyond the PNG's palette names no
// colour, and the PNG is refused, not encoded with a colour made up for it.
TEST(EncodeInput, PaletteIndicesBeyondThePaletteAreRefusedAtEveryBitDepth) {
    for (const std::uint8_t depth : {1, 2, 4, 8}) {
        SCOPED_TRACE(int{depth});
        vtest::TempDir dir;
        vtest::writeFile(dir.path() / "fits.png", vtest::palettePng(depth, 2, {0, 1, 1, 0}));
        vtest::writeFile(dir.path() / "beyond.png", vtest::palettePng(depth, 1, {0, 1, 1, 0}));
        EXPECT_EQ(vtest::runTool({"encode", "fits.png", "--type", "9"}, dir.path()).status, 0);
        const auto r = vtest::runTool({"encode", "beyond.png", "--type", "9"}, dir.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "vantrel: beyond.png: PNG: palette index out of range\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "beyond.rle"));
    }
}

}  // namespace
