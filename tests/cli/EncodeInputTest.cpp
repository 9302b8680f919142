// What encode makes of its PNG inputs: palette PNGs keep their palette, masks
// come from greyscale or palette PNGs, and a mask must fit its image.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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
        entries.push_back(std::uint32_t{rle.at(at + 3)} << 24 | std::uint32_t{rle.at(at + 2)} << 16 |
                          std::uint32_t{rle.at(at + 1)} << 8 | rle.at(at));
    }
    return entries;
}

TEST(EncodeInput, PalettePngKeepsItsPaletteOrder) {
    vtest::TempDir dir;
    // Entries deliberately not in the order the pixels first use them.
    const std::vector<std::uint32_t> palette = {0xff102030, 0xff0000ff, 0xffffffff, 0xff00ff00, 0xff808080};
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
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                 static_cast<std::uint8_t>(c), 255});
    }
    EXPECT_EQ(vtest::readPngFile(dir.path() / "back.png").pixels, rgba);
}

// A palette PNG given as the mask gives its indices as the mask values.
TEST(EncodeInput, PaletteMaskGivesItsIndices) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "unit.png", vtest::sprite(5));
    std::vector<std::uint8_t> indices(16 * 12);
    for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 7 * 30);
    std::vector<std::uint32_t> greys;
    for (std::uint32_t v = 0; v < 256; ++v) greys.push_back(0xff000000 | (255 - v) * 0x010101);
    vtest::writePalettePng(dir.path() / "team.png", 16, 12, indices, greys);

    const auto r = vtest::runTool({"encode", "unit.png", "--mask", "team.png", "--type", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(vtest::runTool({"decode", "unit.rle", "-o", "back.png"}, dir.path()).status, 0);
    const auto image = vtest::readPngFile(dir.path() / "unit.png");
    const auto mask = vtest::readMaskFile(dir.path() / "back.mask.png");
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const bool visible = image.pixels[4 * i + 3] != 0;
        EXPECT_EQ(mask.pixels[i], visible ? indices[i] : 0) << "pixel " << i;
    }
}

TEST(EncodeInput, MaskOfAnotherSizeIsRefused) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "unit.png", vtest::sprite(6));
    vtest::writePngFile(dir.path() / "unit.mask.png", vtest::greyImage(3, 2, std::vector<std::uint8_t>(6, 9)));
    const auto r = vtest::runTool({"encode", "unit.png", "--type", "9"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vantrel: unit.mask.png: "), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "unit.rle"));

    const auto without = vtest::runTool({"encode", "unit.png", "--type", "9", "--no-mask"}, dir.path());
    EXPECT_EQ(without.status, 0) << without.err;
}

}  // namespace
