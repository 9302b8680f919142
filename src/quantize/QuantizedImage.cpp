/*
 * Reduces an image to palette indices with per-pixel opacity. Both constructors first convert the
 * pixels to their shown opacities, then call remap(), which fills the buffers that view() points
 * into; they differ only in whether the palette is built from those pixels or passed in.
 */
#include "quantize/QuantizedImage.h"

#include "quantize/PaletteBuilder.h"
#include "quantize/PixelPlanes.h"
#include "quantize/Remapper.h"

namespace RLE {

namespace {

PixelPlanes shownPlanes(const ImageView& image, const QuantizedImage::ShownOpacities& shown) {
    PixelPlanes planes(image);
    planes.showAs(shown);
    return planes;
}

}  // namespace

QuantizedImage::QuantizedImage(const ImageView& image, const ShownOpacities& shown, int paletteDepth, bool dither) {
    // Kept in a variable so that the palette is built from the same converted pixels that are
    // remapped.
    const PixelPlanes planes = shownPlanes(image, shown);
    PaletteBuilder builder(paletteDepth);
    builder.add(planes.view());
    palette_ = builder.build();
    remap(image, planes, dither);
}

QuantizedImage::QuantizedImage(const ImageView& image, const ShownOpacities& shown, const Palette& palette,
                               bool dither)
    : palette_(palette) {
    remap(image, shownPlanes(image, shown), dither);
}

void QuantizedImage::remap(const ImageView& image, const PixelPlanes& planes, bool dither) {
    width = image.width;
    height = image.height;
    // An entry's alpha holds its team value, not opacity, so the copy sets 255 and the team value
    // travels in the mask plane instead.
    for (Color e : palette_.entries) opaqueEntries.push_back(Color(255, e.red, e.green, e.blue));
    if (opaqueEntries.empty()) opaqueEntries.push_back(Color(255, 0, 0, 0));  // an image without visible pixels
    const std::size_t count = std::size_t{width} * height;
    pixels.assign(count * 2, 0);
    // Remapper throws on an empty palette. Leaving here keeps every pixel at index 0, opacity 0,
    // and the view without a mask.
    if (palette_.entries.empty()) return;
    const RemappedImage remapped = Remapper(palette_).remap(planes.view(), dither);
    const bool keepsTeams = image.mask && palette_.depth == 32;
    if (keepsTeams) teams.assign(count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        pixels[2 * i] = remapped.indices[i];
        pixels[2 * i + 1] = remapped.opacity[i];
        // A transparent pixel's index 0 is only a filler, so it keeps team value 0 rather than
        // taking that of entry 0.
        if (keepsTeams && remapped.opacity[i] != 0) teams[i] = palette_.entries[remapped.indices[i]].alpha;
    }
}

ImageView QuantizedImage::view() const {
    ImageView view;
    view.width = width;
    view.height = height;
    view.format = ViewFormat::IndexedAlpha8;
    view.pixels = pixels.data();
    // Two bytes a pixel: index, then opacity.
    view.stride = static_cast<std::ptrdiff_t>(width) * 2;
    if (!teams.empty()) {
        view.mask = teams.data();
        view.maskStride = width;
    }
    view.palette = opaqueEntries.data();
    view.paletteSize = static_cast<std::uint32_t>(opaqueEntries.size());
    return view;
}

}  // namespace RLE
