#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvisk {

// What the header and palette block of an RLE file say (Vantrel::ProbeRLE).
struct RLEInfo {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint32_t StoreType = 0;  // 1, 3, 6, 7, 8 or 9
    std::string Description;      // as the decoded image's Tag()
    int PaletteDepth = 0;         // 16 or 32 with a palette block, else 0
    std::uint16_t ColorCount = 0; // 256 with a palette block, else 0
    // Entry i as team << 24 | red << 16 | green << 8 | blue; empty without a palette block.
    std::vector<std::uint32_t> Palette;
    bool HasMask = false;         // decoding gives a Mask()
};

}  // namespace Corvisk
