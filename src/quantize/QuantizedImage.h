#pragma once

#include <cstdint>
#include <vector>

#include "image/Color.h"
#include "image/ImageView.h"
#include "quantize/Palette.h"
#include "quantize/PixelPlanes.h"

namespace RLE {

// An image reduced to a palette by PaletteBuilder and Remapper, held as an
// indexed view that the writer encodes keeping its palette and indices
// (PaletteMode::Kept): each pixel's index and own opacity, opaque palette
// entries, and a mask plane that gives every pixel the team value of its
// entry, so each written entry carries exactly that value.
//
// shown tells what each opacity shows in the file's store type: pixels are
// quantized as PixelPlanes::showAs makes them, colours chosen for the
// composite at the opacity the file keeps, and carry that opacity.
class QuantizedImage {
public:
    using ShownOpacities = PixelPlanes::ShownOpacities;

    // With a palette of the image's own, at palette depth 16 or 32.
    QuantizedImage(const ImageView& image, const ShownOpacities& shown, int paletteDepth, bool dither);
    // Onto a palette shared with other images.
    QuantizedImage(const ImageView& image, const ShownOpacities& shown, const Palette& palette, bool dither);

    const Palette& palette() const { return palette_; }
    // Valid while this object lives.
    ImageView view() const;

private:
    void remap(const ImageView& image, const PixelPlanes& planes, bool dither);

    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Palette palette_;
    std::vector<Color> opaqueEntries;
    std::vector<std::uint8_t> pixels;  // index, opacity
    std::vector<std::uint8_t> teams;   // empty: no mask
};

}  // namespace RLE
