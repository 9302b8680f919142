#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "image/Color.h"
#include "quantize/PixelView.h"

namespace RLE {

// How much the visible pixel x of a row differs from its left and upper
// neighbours: over red, green and blue, the largest sum of the two absolute
// differences (a neighbour beyond the edge or transparent counts as the
// pixel itself), 0 to 510. above is the row above, or the row itself for the
// top row. A few units on flat and slowly changing areas, where a coarse
// palette shows as banding and error diffusion as grain.
inline int localContrast(const Color* row, const Color* above, std::uint32_t x) {
    const Color c = row[x];
    const Color left = x > 0 && row[x - 1].alpha != 0 ? row[x - 1] : c;
    const Color up = above[x].alpha != 0 ? above[x] : c;
    const auto change = [](int v, int l, int u) { return std::abs(v - l) + std::abs(v - u); };
    return std::max({change(c.red, left.red, up.red), change(c.green, left.green, up.green),
                     change(c.blue, left.blue, up.blue)});
}

// The row above row y of the image, or row y itself for the top row.
inline const Color* rowAbove(const PixelView& image, std::uint32_t y) { return image.row(y > 0 ? y - 1 : y); }

// localContrast of every pixel of a row (of transparent ones too, which
// callers skip), into out; four pixels at a time where SSE2 is there, with
// the same values.
void rowContrasts(const Color* row, const Color* above, std::uint32_t width, std::uint16_t* out);

}  // namespace RLE
