// Encoding from caller memory through Corvisk: RGBA pixels as they are, an
// indexed view with its palette kept, and views that contradict themselves.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "api/Corvisk.h"

namespace {

using namespace Corvisk;

// Each test here passes a palette mode of its own, and UseQuantization is not read then, so one
// set of options serves them all.
const RLEExportOptions type9(RLEType::Type9, false, false, false, RLEPaletteDepth::Depth32Bpp);

TEST(ImageView, RgbaPixelsEncodeAsTheSameBgraBitmapDoes) {
    const std::array<std::uint8_t, 8> rgba{200, 10, 30, 255, 1, 2, 3, 128};
    RLEImageView view;
    view.Width = 2;
    view.Height = 1;
    view.Pixels = rgba.data();
    view.Stride = rgba.size();
    Host::Bitmap bitmap(2, 1, Host::PixelFormat::Format32bppArgb);
    {
        // The lock lives in a block of its own so that it is released before the bitmap is
        // encoded.
        Host::BitmapLock lock(bitmap, Host::ImageLockMode::WriteOnly);
        auto* row = static_cast<std::uint8_t*>(lock.Data().Scan0);
        // Swaps red and blue and keeps green and alpha: the first pixel's 200, 10, 30, 255 is
        // stored as 30, 10, 200, 255.
        for (int i = 0; i < 8; i += 4)
            row[i] = rgba[i + 2], row[i + 1] = rgba[i + 1], row[i + 2] = rgba[i], row[i + 3] = rgba[i + 3];
    }
    // Two colours fit into an exact palette, so Auto takes the exact path here; Quantized is
    // listed to send the view through the remapper too.
    for (const RLEPaletteMode mode : {RLEPaletteMode::Exact, RLEPaletteMode::Auto, RLEPaletteMode::Quantized})
        EXPECT_EQ(Vantrel::EncodeRLE(view, "a.rle", type9, mode, RLEQuantizer::PaletteBuilder).Bytes,
                  Vantrel::EncodeRLE(bitmap, nullptr, "a.rle", type9, mode, RLEQuantizer::PaletteBuilder).Bytes);
}

TEST(ImageView, AnIndexedViewKeepsItsPaletteOrder) {
    // The first pixel uses entry 1, so a palette built in order of first appearance would start
    // with red. Only a kept palette has blue in entry 0.
    const std::array<std::uint8_t, 4> indices{1, 1, 0, 1};
    const std::array<std::uint32_t, 2> palette{0xff0000ff, 0xffff0000};  // blue, red
    RLEImageView view;
    view.Width = 4;
    view.Height = 1;
    view.Layout = RLEPixelLayout::Indexed8;
    view.Pixels = indices.data();
    view.Stride = 4;
    view.Palette = palette;
    const RLEEncoding kept = Vantrel::EncodeRLE(view, "a.rle", type9, RLEPaletteMode::Exact, RLEQuantizer::PaletteBuilder);
    // The entries start at byte 24: a header of 20 bytes (2 of magic, four 4-byte fields, a 2-byte
    // colour count), then 4 bytes that open the palette block.
    EXPECT_FALSE(kept.Quantized);
    // Entry 0 of the file (blue, green, red, team colour) is blue.
    EXPECT_EQ(std::vector<std::uint8_t>(kept.Bytes.begin() + 24, kept.Bytes.begin() + 28),
              (std::vector<std::uint8_t>{255, 0, 0, 0}));
}

TEST(ImageView, ContradictionsAreRefused) {
    const std::array<std::uint8_t, 4> indices{0, 0, 0, 0};
    RLEImageView view;
    view.Width = 4;
    view.Height = 1;
    view.Layout = RLEPixelLayout::Indexed8;
    view.Pixels = indices.data();
    view.Stride = 4;
    try {
        Vantrel::EncodeRLE(view, "a.rle", type9, RLEPaletteMode::Exact, RLEQuantizer::PaletteBuilder);
        FAIL() << "an indexed view without a palette was encoded";
    } catch (const RLEException& e) {
        EXPECT_EQ(e.Kind(), RLEErrorKind::InvalidArgument);
        // Message() is the text alone; what() would put the name and ": " before it.
        EXPECT_EQ(e.Message(), "An indexed view needs a palette of 1 to 256 entries.");
    }
    std::array<std::uint8_t, 4> pixels{};
    EXPECT_THROW(Vantrel::DecodeRLE("a.rle", {}, RLEPixelLayout::Indexed8, pixels.data(), 4, nullptr, 0),
                 Host::ArgumentException);
}

}  // namespace
