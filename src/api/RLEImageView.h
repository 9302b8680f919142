#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "api/RLEPixelLayout.h"

namespace Corvisk {

// Caller memory to encode from, without a copy and without host bitmaps
// (Vantrel::EncodeRLE): Height rows of Stride bytes in Layout, top row first;
// an optional mask plane of one team-colour byte a pixel; for the indexed
// layouts a palette of 1 to 256 entries as alpha << 24 | red << 16 |
// green << 8 | blue, whose alpha is the opacity (Indexed8) and whose order
// the file keeps.
struct RLEImageView {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    RLEPixelLayout Layout = RLEPixelLayout::Rgba8;
    const std::uint8_t* Pixels = nullptr;
    std::size_t Stride = 0;
    const std::uint8_t* Mask = nullptr;  // null: no mask
    std::size_t MaskStride = 0;
    std::span<const std::uint32_t> Palette;
};

}  // namespace Corvisk
