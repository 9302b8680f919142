#pragma once

// The images every benchmark runs on, decoded once into memory: a sample of
// the unit sprites of Debian's wesnoth-1.16-data package (unrelated sprites
// with transparency, read where the package installs them) and sheets tiled
// from those sprites with transparent gaps.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "image/Bitmap.h"

namespace bench {

// One image in the two layouts the codecs want: RGBA bytes for the peers and
// an image record of BGRA pixels for Vantrel. Both hold the same pixels.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
    std::unique_ptr<RLE::Bitmap> bitmap;

    std::uint64_t pixels() const { return std::uint64_t{width} * height; }
};

enum class ImageSet {
    Corpus,    // the sampled sprites, each its own image
    Sheet,     // one 2048x2048 sheet
    Tile256,   // one 256x256 sheet, for the linearity check
    Tile4096,  // one 4096x4096 sheet, for the linearity check
};

// The images of a set, loaded on first use; throws when the sprites are missing.
std::span<const Image> images(ImageSet set);
std::string_view setName(ImageSet set);
std::uint64_t totalPixels(std::span<const Image> images);

// Decodes one PNG into both layouts; false for a file libpng cannot read
// (such files are left out of a sample).
bool loadPng(const std::filesystem::path& path, Image& out);

// An image record over a copy of RGBA pixels (converted to BGRA).
std::unique_ptr<RLE::Bitmap> makeBitmap(std::uint32_t width, std::uint32_t height,
                                        std::span<const std::uint8_t> rgba);

}  // namespace bench
