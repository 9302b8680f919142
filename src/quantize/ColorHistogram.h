#pragma once

#include <cstdint>
#include <vector>

#include "image/Color.h"
#include "quantize/PixelView.h"

namespace RLE {

// The distinct (colour, team value) pairs of the visible pixels of one or more
// images, each with its weight. A pixel of opacity a weighs (a / 255)^2: over
// any background the error a palette colour makes in the composite scales with
// a, so its squared error with a^2. At palette depth 16 colours are first
// rounded to RGB565 and team values dropped, since that is all such a palette
// can hold.
class ColorHistogram {
public:
    struct Bin {
        Color color;  // alpha byte: team value
        double weight;
    };

    explicit ColorHistogram(int paletteDepth);

    void add(const PixelView& image);
    // In order of first appearance.
    const std::vector<Bin>& bins() const { return bins_; }
    int depth() const { return depth_; }

    // The colour a pixel counts as at this depth, with its team value in alpha.
    static Color keyOf(Color pixel, std::uint8_t team, int paletteDepth);

private:
    void insert(Color key, double weight);
    void grow();

    int depth_;
    std::vector<Bin> bins_;
    std::vector<std::uint32_t> slots_;  // open addressing: bin index + 1, 0 = free
    Color lastKey_;  // the key and bin of the latest insert
    std::size_t lastBin_ = 0;
};

}  // namespace RLE
