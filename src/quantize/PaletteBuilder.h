#pragma once

#include <cstdint>

#include "image/ImageView.h"
#include "quantize/ColorHistogram.h"
#include "quantize/Palette.h"
#include "quantize/PixelView.h"

namespace RLE {

// Builds one palette of at most 256 entries for the visible pixels of one or
// more images (all frames of a unit share a palette when they are added to
// one builder), at palette depth 32 or 16.
//
// - At most 256 distinct (colour, team value) pairs give the exact palette,
//   in order of first appearance.
// - Otherwise a greedy variance split cuts the opacity-weighted histogram into
//   256 boxes, and a few k-means passes over the histogram move every entry
//   to the weighted mean of the colours nearest to it. Histograms of many
//   colours are gathered into cubes of 4 (see ColorHistogram).
// - Team colour: entries are made per team value and never shared across
//   values. Up to 64 distinct non-zero team values are kept exactly; beyond
//   that neighbouring values are merged (see teamLevels).
// - At depth 16 colours are quantised in RGB565 and entries rounded to it.
class PaletteBuilder {
public:
    static constexpr std::uint32_t maxColors = 256;
    static constexpr std::uint32_t maxTeamLevels = 64;

    explicit PaletteBuilder(int paletteDepth = 32);

    void add(const PixelView& image);
    void add(const ImageView& image);
    Palette build() const;

private:
    ColorHistogram histogram;
};

}  // namespace RLE
