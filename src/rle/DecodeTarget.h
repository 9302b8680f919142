#pragma once

#include <cstddef>
#include <cstdint>

namespace RLE {

// How decoded pixels lie in memory.
enum class PixelLayout {
    Bgra8,         // 4 bytes: blue, green, red, opacity (the image record's layout)
    Rgba8,         // 4 bytes: red, green, blue, opacity
    IndexedAlpha8, // 2 bytes: palette index, opacity; paletted store types only
};

constexpr std::size_t bytesPerPixel(PixelLayout layout) {
    return layout == PixelLayout::IndexedAlpha8 ? 2 : 4;
}

// Caller memory to decode into: height rows of stride bytes from pixels, and
// optionally height rows of maskStride bytes from mask, which is filled only
// for files with a mask plane. Only the first width pixels (mask bytes) of a
// row are written; transparent pixels are all zero bytes.
struct DecodeTarget {
    PixelLayout layout = PixelLayout::Bgra8;
    std::uint8_t* pixels = nullptr;
    std::size_t stride = 0;
    std::uint8_t* mask = nullptr;
    std::size_t maskStride = 0;
};

}  // namespace RLE
