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
    std::vector<Bin> bins() const;
    int depth() const { return depth_; }

    // The colour a pixel counts as at this depth, with its team value in alpha.
    static Color keyOf(Color pixel, std::uint8_t team, int paletteDepth);

private:
    // Open addressing; a slot holds its key and weight, so counting a pixel
    // touches one slot.
    struct Slot {
        std::uint32_t key;
        std::uint32_t order;  // 1 + the number of colours seen before this one; 0 = free
        double weight;
    };

    void insert(std::uint32_t key, double weight);
    void grow();

    int depth_;
    std::uint32_t count_ = 0;  // colours
    std::vector<Slot> slots_;
    std::uint32_t lastKey_ = 0;  // the key and slot of the latest insert
    std::size_t lastSlot_ = 0;
};

}  // namespace RLE
