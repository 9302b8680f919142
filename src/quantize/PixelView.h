#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Color.h"

namespace RLE {

// A borrowed view of 32-bit pixels (alpha byte = opacity) and an optional
// team-colour plane of the same size: what the palette builder and the
// remapper read. Strides count elements, not bytes; a null mask means every
// pixel has team value 0.
struct PixelView {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    const Color* pixels = nullptr;
    std::size_t stride = 0;
    const std::uint8_t* mask = nullptr;
    std::size_t maskStride = 0;

    const Color* row(std::uint32_t y) const { return pixels + y * stride; }
    const std::uint8_t* maskRow(std::uint32_t y) const { return mask ? mask + y * maskStride : nullptr; }
};

}  // namespace RLE
