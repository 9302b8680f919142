#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Color.h"
#include "image/ImageView.h"

namespace RLE {

// One row of an indexed view: each pixel's index, the palette entry it selects
// (transparent black from the palette's size on) and its opacity, from the
// pixel itself (IndexedAlpha8), from the opacity plane or from the entry.
class IndexedRow {
public:
    IndexedRow(const ImageView& view, std::uint32_t y)
        : indices(view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride),
          step(view.pixelSize()), palette(view.palette), paletteSize(view.paletteSize) {
        if (view.format == ViewFormat::IndexedAlpha8) {
            opacities = indices + 1;
            opacityStep = 2;
        } else if (view.opacity) {
            opacities = view.opacity + static_cast<std::ptrdiff_t>(y) * view.opacityStride;
        }
    }

    std::uint8_t index(std::uint32_t x) const { return indices[std::size_t{x} * step]; }
    Color entry(std::uint8_t i) const { return i < paletteSize ? palette[i] : Color(); }
    // The pixel's colour with its opacity in the alpha byte.
    Color color(std::uint32_t x) const {
        Color c = entry(index(x));
        if (opacities) c.alpha = opacities[std::size_t{x} * opacityStep];
        return c;
    }

private:
    const std::uint8_t* indices;
    std::uint32_t step;
    const Color* palette;
    std::uint32_t paletteSize;
    const std::uint8_t* opacities = nullptr;  // none: the entry's alpha byte
    std::uint32_t opacityStep = 1;
};

}  // namespace RLE
