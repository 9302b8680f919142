#pragma once

#include <cstdint>

#include "host/Export.h"

namespace Corvisk::Host {

// Layouts of bitmap pixels, with the host platform's values: bits 8 to 15 hold
// the bits per pixel, 0x10000 marks indexed formats. Undefined is no format.
enum class PixelFormat : std::int32_t {
    Undefined = 0,
    Format1bppIndexed = 0x30101,
    Format4bppIndexed = 0x30402,
    Format8bppIndexed = 0x30803,
    Format16bppRgb555 = 0x21005,
    Format16bppRgb565 = 0x21006,
    Format24bppRgb = 0x21808,
    Format32bppRgb = 0x22009,
    Format32bppArgb = 0x26200A,
    Format32bppPArgb = 0xE200B,
};

// True for the enumerators above other than Undefined.
bool CORVISK_API IsDefinedFormat(PixelFormat format);
// Bits one pixel occupies in a row (1, 4, 8, 16, 24 or 32); 0 for Undefined.
int CORVISK_API BitsPerPixel(PixelFormat format);
// True for the formats whose pixels are palette indices.
bool CORVISK_API IsIndexedFormat(PixelFormat format);

}  // namespace Corvisk::Host
