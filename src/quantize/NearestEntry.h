#pragma once

#include <cstdint>

#include "image/Color.h"

namespace RLE {

// The index of the palette entry nearest to c by squared distance over all
// four bytes (mask value, red, green, blue), the lowest index on ties; 0 for
// an empty palette.
inline std::uint32_t nearestEntry(const Color* palette, std::uint32_t size, Color c) {
    const auto distance = [c](Color e) {
        const auto d = [](int x, int y) { return static_cast<std::uint32_t>((x - y) * (x - y)); };
        return d(c.alpha, e.alpha) + d(c.red, e.red) + d(c.green, e.green) + d(c.blue, e.blue);
    };
    std::uint32_t best = 0;
    std::uint32_t bestDistance = size > 0 ? distance(palette[0]) : 0;
    for (std::uint32_t i = 1; i < size; ++i) {
        const std::uint32_t d = distance(palette[i]);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace RLE
