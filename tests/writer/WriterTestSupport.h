#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/Bitmap.h"
#include "support/RleFileBuilder.h"

namespace wtest {

using vtest::Bytes;

// Pixels given as colours whose alpha byte is the opacity, top row first,
// with an optional mask plane (empty: the image has no mask).
struct Pixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<RLE::Color> colors;
    std::vector<std::uint8_t> mask;
};

Pixels oneRow(std::vector<RLE::Color> colors, std::vector<std::uint8_t> mask = {});

// An Argb32Bpp record of the pixels. Rows are padded beyond their width with
// bytes that must not be read as pixels.
std::unique_ptr<RLE::Bitmap> makeBitmap(const Pixels& pixels);

struct Options {
    int type = 3;
    bool dither = false;
    bool quantize = false;
    int depth = 32;
};

// Writes the image to a fresh temporary file and returns the file's bytes.
Bytes writeBytes(const RLE::Bitmap& image, const Options& options);
Bytes writeBytes(const Pixels& pixels, const Options& options);

// The bytes of row y of a file the writer made, located through its row table.
Bytes rowBytes(const Bytes& file, std::uint32_t y);
// The palette block's entries (after its type field), or nothing.
Bytes paletteEntries(const Bytes& file);

std::uint32_t le32(const Bytes& bytes, std::size_t at);

RLE::Color argb(std::uint32_t value);
RLE::Color withOpacity(RLE::Color c, std::uint8_t opacity);
// The colour bytes of an RGB565 value, low byte first.
Bytes colorBytes(RLE::Color c);
// Concatenation, and n copies of a byte sequence.
Bytes cat(std::initializer_list<Bytes> parts);
Bytes repeat(const Bytes& bytes, std::size_t n);

}  // namespace wtest
