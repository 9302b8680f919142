#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "image/Color.h"
#include "quantize/PixelView.h"

namespace RLE {

// How much the visible pixel at (x, y) differs from its left and upper
// neighbours: over red, green and blue, the largest sum of the two absolute
// differences (a neighbour beyond the edge or transparent counts as the
// pixel itself), 0 to 510. A few units on flat and slowly changing areas, where a
// coarse palette shows as banding and error diffusion as grain.
inline int localContrast(const PixelView& image, std::uint32_t x, std::uint32_t y) {
    const Color* row = image.row(y);
    const Color c = row[x];
    const Color left = x > 0 && row[x - 1].alpha != 0 ? row[x - 1] : c;
    const Color up = y > 0 && image.row(y - 1)[x].alpha != 0 ? image.row(y - 1)[x] : c;
    const auto change = [](int v, int l, int u) { return std::abs(v - l) + std::abs(v - u); };
    return std::max({change(c.red, left.red, up.red), change(c.green, left.green, up.green),
                     change(c.blue, left.blue, up.blue)});
}

}  // namespace RLE
