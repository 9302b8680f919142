#pragma once

#include <cstdint>
#include <vector>

#include "image/Color.h"
#include "quantize/PixelView.h"

namespace RLE {

// The distinct (colour, team value) pairs of the visible pixels of one or more
// images, each with its weight. A pixel of opacity a weighs (a / 255)^2: over
// any background the error a palette colour makes in the composite scales with
// a, so its squared error with a^2. A pixel on a flat area weighs up to nine
// times more (see flatWeights). At palette depth 16 colours are first
// rounded to RGB565 and team values dropped, since that is all such a palette
// can hold.
//
// Once there are more than exactColors pairs the histogram is gathered: from
// then on it counts cubes of 2 units a side per team value instead, each at
// the weighted mean of its colours, and beyond smallCubes of those cubes of
// 4. A palette is then built from far fewer colours at almost no cost in
// quality (k-means over the cube means seeks the same entries as over the
// colours while a cube's colours share their nearest entry, which with
// thousands of colours they nearly always do), and the counting itself works
// in a table small enough to stay in the cache. Smooth gradients need the
// cubes of 2: their entries lie closer together than 4, and cubes of 4 cost
// them up to 0.9 dB.
class ColorHistogram {
public:
    static constexpr std::uint32_t exactColors = 4096;
    static constexpr std::uint32_t smallCubes = 4096;

    struct Bin {
        Color color;  // alpha byte: team value
        double weight;
    };

    explicit ColorHistogram(int paletteDepth);

    void add(const PixelView& image);
    // The pairs, or once gathered the cubes (at their means, rounded), in order
    // of first appearance.
    std::vector<Bin> bins() const;
    bool gathered() const { return cubeBits_ > 0; }
    int depth() const { return depth_; }

    // The colour a pixel counts as at this depth, with its team value in alpha.
    static Color keyOf(Color pixel, std::uint8_t team, int paletteDepth);

private:
    // Open addressing; a slot holds its key, weight and weighted channel sums,
    // so counting a pixel touches one slot.
    struct Slot {
        std::uint32_t key;    // the pair, or once gathered its cube
        std::uint32_t order;  // 1 + the number of keys seen before this one; 0 = free
        double weight;
        double sum[3];  // weighted red, green and blue; kept once gathered
    };

    // The slot that counts the pair, made if new; gathers or grows the table
    // when that is due.
    std::size_t slotOf(std::uint32_t pair);
    // Turns the table into one of cubes twice the side.
    void gather();
    void grow();

    int depth_;
    int cubeBits_ = 0;  // 0: pairs; 1, 2: cubes of 2, 4
    std::uint32_t count_ = 0;  // keys
    std::vector<Slot> slots_;
    std::uint32_t lastPair_ = 0;  // the pair and slot of the latest count
    std::size_t lastSlot_ = 0;
};

}  // namespace RLE
