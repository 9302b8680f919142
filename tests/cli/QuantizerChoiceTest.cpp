// --quantizer and --shared-palette: which quantizer --quantize uses, and one
// palette for a whole batch.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace {

// 1000 opaque colours in 40x25 pixels; shift makes another picture of as many.
cli::PngImage manyColours(std::uint8_t shift) {
    std::vector<std::uint8_t> rgba;
    // Four neighbouring pixels share a green value but differ in red, so no colour occurs twice.
    // Pixel 5 is 35, 1, shift + 45. The blue part adds at most 108, so a shift of 100 does not
    // wrap around.
    for (std::uint32_t i = 0; i < 1000; ++i)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 7), static_cast<std::uint8_t>(i >> 2),
                                 static_cast<std::uint8_t>(shift + i % 13 * 9), 255});
    return vtest::rgbaImage(40, 25, rgba);
}

// Skips the first 20 bytes and returns the next 1028: 4 bytes, then 256 entries of 4 bytes each.
// The file must be at least 1048 bytes long, since the iterators are not checked.
std::vector<std::uint8_t> paletteBlock(const std::vector<std::uint8_t>& file) {
    return {file.begin() + 20, file.begin() + 20 + 4 + 256 * 4};
}

TEST(QuantizerChoice, QuantizeUsesThePaletteBuilderAndOctreeTheClassicOctree) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "a.png", manyColours(0));
    // Both quantizers get the same picture and type, so a difference between the files can only
    // come from the option.
    for (const char* quantizer : {"quality", "octree"})
        ASSERT_EQ(vtest::runTool({"encode", "a.png", "-t", "9", "--quantize", "--quantizer", quantizer, "-o",
                                  std::string(quantizer) + ".rle"},
                                 dir.path())
                      .status,
                  0);
    ASSERT_EQ(vtest::runTool({"encode", "a.png", "-t", "9", "--quantize", "-o", "default.rle"}, dir.path()).status, 0);
    const auto quality = vtest::readFile(dir.path() / "quality.rle");
    // Leaving the option out must give the same bytes as naming quality, and the octree must give
    // others, or the option would have no effect.
    EXPECT_EQ(vtest::readFile(dir.path() / "default.rle"), quality);
    EXPECT_NE(vtest::readFile(dir.path() / "octree.rle"), quality);
}

TEST(QuantizerChoice, SharedPaletteGivesEveryFileOfTheBatchOnePalette) {
    vtest::TempDir dir;
    std::filesystem::create_directories(dir.path() / "png");
    vtest::writePngFile(dir.path() / "png/a.png", manyColours(0));
    // The blue values differ by 100 from those of a.png, so the two pictures would hardly get
    // equal palettes on their own.
    vtest::writePngFile(dir.path() / "png/b.png", manyColours(100));
    const auto r = vtest::runTool({"encode", "-r", "png", "-t", "9", "--shared-palette", "--dither", "-o", "rle"},
                                  dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto a = vtest::readFile(dir.path() / "rle/a.rle"), b = vtest::readFile(dir.path() / "rle/b.rle");
    EXPECT_EQ(paletteBlock(a), paletteBlock(b));
    ASSERT_EQ(vtest::runTool({"encode", "png/a.png", "-t", "9", "--quantize", "-o", "own.rle"}, dir.path()).status, 0);
    // Equal blocks alone could mean that b.png was merely given the palette of a.png. Encoding
    // a.png by itself must therefore give another palette than the batch did.
    EXPECT_NE(paletteBlock(vtest::readFile(dir.path() / "own.rle")), paletteBlock(a));
}

// A file that cannot be read has no part in the palette: the note counts
// the images that made it, and the others are still written.
TEST(QuantizerChoice, SharedPaletteCountsOnlyTheImagesItWasMadeFrom) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "a.png", manyColours(0));
    vtest::writePngFile(dir.path() / "b.png", manyColours(100));
    // Four bytes are too few even for the PNG signature, so reading this file fails.
    vtest::writeFile(dir.path() / "broken.png", {0x89, 'P', 'N', 'G'});
    const auto r = vtest::runTool(
        {"encode", "-v", "a.png", "b.png", "broken.png", "-t", "9", "--shared-palette", "-o", "rle"}, dir.path());
    // One failed file makes the status 1 although the other two were converted.
    EXPECT_EQ(r.status, 1);
    // The number of colours is left open, but the count of images must be 2, not the 3 files
    // named.
    EXPECT_NE(r.err.find(" colours for 2 images\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 converted, 1 failed"), std::string::npos) << r.err;
    EXPECT_EQ(paletteBlock(vtest::readFile(dir.path() / "rle/a.rle")),
              paletteBlock(vtest::readFile(dir.path() / "rle/b.rle")));
}

TEST(QuantizerChoice, SharedPaletteRefusesTheOctreeAndStandardInput) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "a.png", manyColours(0));
    const auto octree = vtest::runTool({"encode", "a.png", "-t", "9", "--shared-palette", "--quantizer", "octree"},
                                       dir.path());
    // Status 2 marks a command line that is refused, unlike the 1 of a batch with a failed file.
    EXPECT_EQ(octree.status, 2);
    EXPECT_NE(octree.err.find("--shared-palette needs --quantizer quality"), std::string::npos) << octree.err;
    const auto input = vtest::runTool({"encode", "-", "-t", "9", "--shared-palette", "-o", "x.rle"}, dir.path());
    EXPECT_EQ(input.status, 2);
    EXPECT_NE(input.err.find("--shared-palette cannot read standard input"), std::string::npos) << input.err;
}

}  // namespace
