// The palette of the paletted store types 1 and 9: which quantizer builds it,
// which samples it is fed, and how the palette block is written.

#include <algorithm>
#include <cstring>

#include "quantize/ColorPicker.h"
#include "quantize/Octree.h"
#include "rle/Format.h"
#include "rle/LittleEndian.h"
#include "rle/OutputFile.h"
#include "rle/PaletteDepth.h"
#include "rle/PaletteLookup.h"
#include "rle/Writer.h"

namespace RLE {

void Writer::createPalette() {
    paletteLookup.reset();
    // Sampled and looked up through the concrete type, so that the calls per
    // pixel are direct.
    const auto build = [this](auto made) {
        addSamples(*made);
        made->buildPalette();
        paletteLookup = std::make_unique<PaletteLookup>(*made);
        quantizer = std::move(made);
    };
    if (useQuantization)
        build(std::make_unique<Octree>(bitmap.hasMask()));
    else
        build(std::make_unique<ColorPicker>());
}

// A sample is (mask value, red, green, blue) of a visible pixel; opacity only
// decides whether a pixel contributes, judged on the image's own values. The
// sample order fixes the exact picker's indices and the octree's counts.
template <class Sampled>
void Writer::addSamples(Sampled& target) const {
    auto add = [&target](std::uint32_t mask, Color c) { target.addColor(mask, c.red, c.green, c.blue); };
    if (bitmap.format == PixelFormat::Indexed8Bpp && !bitmap.hasMask()) {
        // Every visible palette entry counts once, used by a pixel or not.
        for (std::uint32_t i = 0; i < bitmap.colorCount; ++i)
            if (bitmap.palette[i].alpha != 0) add(0, bitmap.palette[i]);
        return;
    }
    // Held in locals: the quantizer's calls would make the compiler read them
    // from the image again for every pixel.
    const std::uint32_t width = bitmap.width;
    const bool indexed = bitmap.format == PixelFormat::Indexed8Bpp;
    for (std::uint32_t y = 0; width > 0 && y < bitmap.height; ++y) {
        const std::uint8_t* pixels = bitmap.data.get() + static_cast<std::ptrdiff_t>(y) * bitmap.stride;
        const std::uint8_t* mask =
            bitmap.hasMask() ? bitmap.maskData.get() + static_cast<std::ptrdiff_t>(y) * bitmap.maskStride : nullptr;
        const auto sampleAt = [&](std::uint32_t x) {
            Color c;
            if (indexed)
                c = imageColor(pixels[x]);
            else
                std::memcpy(&c, pixels + std::size_t{x} * 4, 4);
            if (c.alpha != 0) add(mask ? mask[x] : 0, c);
        };
        std::uint32_t x = 0;
        // Sprites are mostly transparent: four pixels that are all invisible
        // are passed over at once.
        for (; !indexed && x + 4 <= width; x += 4) {
            const std::uint8_t* p = pixels + std::size_t{x} * 4;
            if ((p[3] | p[7] | p[11] | p[15]) == 0) continue;
            for (std::uint32_t i = x; i < x + 4; ++i) sampleAt(i);
        }
        for (; x < width; ++x) sampleAt(x);
    }
}

Color Writer::imageColor(std::uint8_t index) const {
    return index < bitmap.colorCount ? bitmap.palette[index] : Color();
}

// The quantizer's entries in palette order, then zero entries up to 256.
void Writer::writePalette(OutputFile& out) const {
    const PaletteDepth& depth = findPaletteDepth(paletteDepth);
    std::vector<std::uint8_t> block;
    block.reserve(4 + Format::paletteColorCount * depth.entrySize);
    appendLe32(block, depth.paletteType);
    const Color* palette = quantizer->getPalette();
    const std::uint32_t size = std::min(quantizer->getPaletteSize(), Format::paletteColorCount);
    for (std::uint32_t i = 0; i < size; ++i) depth.appendEntry(block, palette[i]);
    block.resize(4 + Format::paletteColorCount * depth.entrySize, 0);
    out.write(block);
}

}  // namespace RLE
