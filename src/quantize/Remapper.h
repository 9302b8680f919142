#pragma once

#include <cstdint>
#include <vector>

#include "quantize/Palette.h"
#include "quantize/PaletteSearch.h"
#include "quantize/PixelView.h"

namespace RLE {

// One image in palette indices: width * height entries, row by row. opacity
// is each pixel's own opacity (0 for transparent pixels, whose index is 0 and
// means nothing).
struct RemappedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> opacity;
};

// Maps images onto a Palette. Every visible pixel goes to the nearest entry of
// its own team value (see PaletteSearch), so team colour is never gained, lost
// or changed while the palette holds the pixel's value; opacity is never
// altered, so transparent pixels stay transparent and visible ones visible.
//
// With dithering the colour error is spread by serpentine Floyd-Steinberg
// (rows alternate direction, so errors do not drift one way), at 0.6 of full
// strength, less on flat areas, and with each pixel's error capped:
// full-strength diffusion of large errors is what turns flat areas into
// speckle, and on flat areas even small errors show as grain. Errors only
// pass between visible pixels of the same team value: transparent pixels
// neither give nor take any, and team-colour areas keep their own.
class Remapper {
public:
    explicit Remapper(const Palette& palette);

    RemappedImage remap(const PixelView& image, bool dither) const;

private:
    RemappedImage plain(const PixelView& image) const;
    RemappedImage dithered(const PixelView& image) const;

    Palette palette;
    std::vector<PaletteSearch::Entry> entries;
};

}  // namespace RLE
