#pragma once

#include <cstdint>
#include <vector>

#include "image/Color.h"
#include "image/ImageView.h"
#include "quantize/PixelView.h"

namespace RLE {

// Any image view (4-byte or indexed pixels, strides of either sign) as the
// tightly packed 32-bit pixels and mask plane that PaletteBuilder and
// Remapper read, copied once.
class PixelPlanes {
public:
    explicit PixelPlanes(const ImageView& image);

    PixelView view() const;

private:
    std::uint32_t width;
    std::uint32_t height;
    std::vector<Color> pixels;
    std::vector<std::uint8_t> mask;  // empty: no mask
};

}  // namespace RLE
