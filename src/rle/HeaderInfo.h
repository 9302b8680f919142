#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/Color.h"

namespace RLE {

// What the header and the palette block of a file say, read without
// decoding or allocating any pixel.
struct HeaderInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t storeType = 0;
    std::string description;    // as the decoded image's description
    std::uint32_t paletteType = 0;  // 3 or 5 with a palette block, else 0
    int paletteDepth = 0;           // 16 or 32 with a palette block, else 0
    std::uint16_t colorCount = 0;   // 256 with a palette block, else 0
    std::vector<Color> palette;     // blue, green, red and the team colour per entry
    bool hasMask = false;           // decoding gives a mask plane (store types 1 and 9, width above 0)
};

}  // namespace RLE
