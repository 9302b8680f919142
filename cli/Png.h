#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace cli {

using Bytes = std::vector<std::uint8_t>;

// A picture as it travels between PNG files and the tool: tightly packed rows,
// top row first.
struct PngImage {
    enum class Layout {
        Rgba,     // 4 bytes per pixel: red, green, blue, alpha
        Indexed,  // 1 palette index per pixel, palette holds ARGB values
        Grey,     // 1 grey value per pixel
    };

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Layout layout = Layout::Rgba;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint32_t> palette;
    std::string description;  // kept in a text chunk
};

// How much a PNG may make the reader do.
struct PngReading {
    std::uint64_t maxPixels = 0;  // refused above, before any pixel is decoded; 0: no limit
    // Read the description from any text chunk; without it text chunks are
    // not even inflated, and only an uncompressed one gives the description.
    bool text = true;
};

// An 8-bit palette PNG comes back Indexed with its palette in file order and
// its transparency entries as the palette's alpha; every other colour type and
// bit depth comes back as 8-bit Rgba. Throws std::runtime_error on bad data.
PngImage readPngImage(std::span<const std::uint8_t> png, const PngReading& reading = {});

// A mask PNG read as a Grey plane of mask values, and what was taken of it
// when that is not the obvious: a greyscale PNG gives its grey values, an
// 8-bit palette PNG its indices (taken empty); an RGB, RGBA or grey and
// alpha PNG without colours its grey levels on black (taken says so). A PNG
// with colours is refused, and so is a palette of fewer bits.
struct MaskPlane {
    PngImage plane;
    std::string taken;
};
MaskPlane readPngMask(std::span<const std::uint8_t> png, std::uint64_t maxPixels = 0);

// Encodes a picture as an 8-bit PNG of its layout (RGBA, grey, or palette
// with a transparency chunk for the entries that are not opaque), with the
// description (when there is one) in a "Description" text chunk. Lossless;
// see PngWriter.cpp for the compression settings and why.
Bytes writePng(const PngImage& image);

}  // namespace cli
