#pragma once

#include <cstdint>

namespace RLE::PixelFormat {

// Layout of the pixels of an image record; no other value is ever stored.
enum Enum : std::uint32_t {
    Argb32Bpp = 0,    // 4 bytes per pixel: blue, green, red, alpha (RLE::Color order)
    Indexed8Bpp = 1,  // 1 byte per pixel: an index into the record's palette
};

}  // namespace RLE::PixelFormat
