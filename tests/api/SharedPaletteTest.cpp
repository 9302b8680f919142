/*
 * Checks that one palette built from two pictures is what ends up in each file encoded with it.
 * Two bitmaps with shifted colours are added, Build closes the collection, and the two encodings
 * are compared by their palette bytes alone. The first picture encoded without the shared palette
 * must give other palette bytes, and a 16-bit export must refuse the 32-bit palette.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "api/Corvisk.h"

namespace {

using namespace Corvisk;

// A 64x64 picture of many colours; shift changes them from one picture to the next.
void paint(Host::Bitmap& bitmap, int shift) {
    // Red and green differ for each of the 4096 pixels (x * 4 reaches 252), far more colours than
    // 256 entries hold; shift moves only blue.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            bitmap.SetPixel(x, y, Host::Color::FromArgb(255, x * 4, y * 4, (x * y + shift) % 256));
}

std::vector<std::uint8_t> paletteBlock(const std::vector<std::uint8_t>& file) {
    // A 20-byte header, 4 bytes and 256 entries of 4 bytes: the block is bytes 20 to 1047.
    return {file.begin() + 20, file.begin() + 20 + 4 + 256 * 4};
}

TEST(SharedPalette, GivesEveryImageWrittenWithItThePaletteBuiltForAll) {
    Host::Bitmap first(64, 64, Host::PixelFormat::Format32bppArgb), second(64, 64, Host::PixelFormat::Format32bppArgb);
    paint(first, 0);
    paint(second, 128);
    RLESharedPalette shared(RLEPaletteDepth::Depth32Bpp);
    // There is no palette to read before Build, and nothing can be added after it.
    EXPECT_THROW(shared.palette(), Host::Exception);
    shared.Add(first, nullptr);
    shared.Add(second, nullptr);
    shared.Build();
    ASSERT_TRUE(shared.Built());
    EXPECT_EQ(shared.Entries().size(), 256u);
    EXPECT_THROW(shared.Add(first, nullptr), Host::Exception);

    const RLEExportOptions options(RLEType::Type9, true, true, false, RLEPaletteDepth::Depth32Bpp);
    const auto a = Vantrel::EncodeRLE(first, nullptr, "a.rle", options, RLEQuantizer::PaletteBuilder, &shared);
    const auto b = Vantrel::EncodeRLE(second, nullptr, "b.rle", options, RLEQuantizer::PaletteBuilder, &shared);
    EXPECT_EQ(paletteBlock(a), paletteBlock(b));
    const auto own = Vantrel::EncodeRLE(first, nullptr, "a.rle", options, RLEQuantizer::PaletteBuilder);
    EXPECT_NE(paletteBlock(own), paletteBlock(a));

    // The octree choice is the classic call's.
    EXPECT_EQ(Vantrel::EncodeRLE(first, nullptr, "a.rle", options, RLEQuantizer::Octree),
              Vantrel::EncodeRLE(first, nullptr, "a.rle", options));
    try {
        const RLEExportOptions depth16(RLEType::Type9, false, true, false, RLEPaletteDepth::Depth16Bpp);
        Vantrel::EncodeRLE(first, nullptr, "a.rle", depth16, RLEQuantizer::PaletteBuilder, &shared);
        FAIL() << "a 32-bit shared palette was taken for a 16-bit file";
    } catch (const RLEException& e) {
        EXPECT_STREQ(e.what(), "a.rle: The shared palette has another palette depth.");
    }
}

}  // namespace
