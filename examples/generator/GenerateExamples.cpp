// Writes the bundled example RLE files: small sprites drawn here, one file
// per store type (type 9 also quantised and dithered, type 1 also with a
// 16-bit palette), all written through the public interface.
// Usage: vantrel_examples OUTPUT_FOLDER

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>

#include "Sprites.h"
#include "api/Corvisk.h"

namespace {

using Corvisk::RLEExportOptions;
using Corvisk::RLEPaletteDepth;
using Corvisk::RLEType;
namespace Host = Corvisk::Host;

// Fixes the constructor's fourth argument at false, so a table row names just what differs from a
// plain 32-bit palette export.
constexpr RLEExportOptions options(RLEType type, bool dither = false, bool quantize = false,
                                   RLEPaletteDepth depth = RLEPaletteDepth::Depth32Bpp) {
    return RLEExportOptions(type, dither, quantize, false, depth);
}

struct Example {
    const char* file;
    // A pointer to the drawing function rather than a finished sprite: main calls it when the loop
    // reaches the row, so one sprite is held at a time.
    examples::Sprite (*draw)();
    RLEExportOptions options;
};

const Example examplesToWrite[] = {
    {"gem.rle", examples::drawGem, options(RLEType::Type9)},
    {"sky.rle", examples::drawSky, options(RLEType::Type9, true, true)},
    {"banner.rle", examples::drawBanner, options(RLEType::Type1)},
    {"coin-16bit-palette.rle", examples::drawCoin,
     options(RLEType::Type1, false, false, RLEPaletteDepth::Depth16Bpp)},
    {"coin.rle", examples::drawCoin, options(RLEType::Type3)},
    {"orb.rle", examples::drawOrb, options(RLEType::Type8)},
    {"shadow.rle", examples::drawShadow, options(RLEType::Type6)},
    {"haze.rle", examples::drawHaze, options(RLEType::Type7)},
};

// Expects s.argb to hold width * height pixels, row by row without padding.
std::unique_ptr<Host::Bitmap> pictureOf(const examples::Sprite& s) {
    const int w = static_cast<int>(s.width), h = static_cast<int>(s.height);
    auto bitmap = std::make_unique<Host::Bitmap>(w, h, Host::PixelFormat::Format32bppArgb);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bitmap->SetPixel(
                x, y, Host::Color::FromArgb(s.argb[static_cast<std::size_t>(y) * s.width + x]));
    return bitmap;
}

// Returns null for a sprite without a mask; main hands that null on to WriteRLE as the mask
// argument.
std::unique_ptr<Host::Bitmap> maskOf(const examples::Sprite& s) {
    if (s.mask.empty()) return nullptr;
    auto bitmap =
        std::make_unique<Host::Bitmap>(static_cast<int>(s.width), static_cast<int>(s.height),
                                       Host::PixelFormat::Format8bppIndexed);
    // The lock refers to the heap-allocated bitmap, not to the unique_ptr, so it stays valid when
    // the return moves the pointer out and is destroyed just after that.
    Host::BitmapLock lock(*bitmap, Host::ImageLockMode::WriteOnly);
    auto* rows = static_cast<std::uint8_t*>(lock.Data().Scan0);
    // Bitmap rows start Stride bytes apart, which can be more than the width, while the sprite's
    // mask is tightly packed. Pixel (3, 2) of the 20-wide banner is therefore read from mask[43]
    // but written at 2 * Stride + 3.
    for (std::uint32_t y = 0; y < s.height; ++y)
        for (std::uint32_t x = 0; x < s.width; ++x)
            rows[static_cast<std::size_t>(y) * lock.Data().Stride + x] =
                s.mask[std::size_t{y} * s.width + x];
    return bitmap;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantrel_examples OUTPUT_FOLDER\n");
        return 2;
    }
    // The first exception ends the whole run with status 1; files finished before it stay in the
    // folder.
    try {
        const std::filesystem::path folder = argv[1];
        // A folder that already exists is no error here, so the program can be run again on the
        // same one.
        std::filesystem::create_directories(folder);
        for (const Example& e : examplesToWrite) {
            const examples::Sprite sprite = e.draw();
            const auto picture = pictureOf(sprite);
            const auto mask = maskOf(sprite);
            Corvisk::Vantrel::WriteRLE(*picture, mask.get(), folder / e.file, e.options);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel_examples: %s\n", e.what());
        return 1;
    }
    return 0;
}
