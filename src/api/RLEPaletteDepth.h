#pragma once

#include <cstdint>

namespace Corvisk {

// Bits per written palette entry of the paletted store types 1 and 9.
enum class RLEPaletteDepth : std::int32_t {
    Depth32Bpp = 32,  // colour plus a team-colour byte
    Depth16Bpp = 16,  // RGB565
};

}  // namespace Corvisk
