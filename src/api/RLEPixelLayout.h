#pragma once

#include <cstdint>

namespace Corvisk {

// How Vantrel::DecodeRLE lays out the pixels it writes into caller memory,
// and how an RLEImageView's pixels are laid out.
enum class RLEPixelLayout : std::int32_t {
    Bgra8 = 0,         // 4 bytes: blue, green, red, opacity (Format32bppArgb)
    Rgba8 = 1,         // 4 bytes: red, green, blue, opacity
    IndexedAlpha8 = 2, // 2 bytes: palette index, opacity; paletted store types only
    Indexed8 = 3,      // 1 byte: palette index, opacity from the palette; encoding only
};

}  // namespace Corvisk
