#pragma once

#include <array>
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

    // What each opacity 0..255 shows once written to the store type the
    // image goes to (Format::shownOpacity).
    using ShownOpacities = std::array<std::uint8_t, 256>;
    // Makes every pixel what the file should store for it: its shown opacity,
    // and the colour whose composite at that opacity comes closest to the
    // original's over an unknown background. Over a background B the
    // composite differs by (c a - c' s) + B (s - a) for colour c at opacity a
    // shown as c' at s; its mean square over backgrounds of mean grey (128)
    // is least for c' s = c a + 128 (s - a). Pixels whose opacity is kept are
    // left as they are, so an image the store type holds exactly stays exact;
    // those that become transparent stop counting.
    void showAs(const ShownOpacities& shown);

private:
    std::uint32_t width;
    std::uint32_t height;
    std::vector<Color> pixels;
    std::vector<std::uint8_t> mask;  // empty: no mask
};

}  // namespace RLE
