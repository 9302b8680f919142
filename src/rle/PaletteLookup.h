#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/Color.h"
#include "quantize/ColorPicker.h"
#include "quantize/Octree.h"

namespace RLE {

class Quantizer;

// Finds the palette index of a pixel for the paletted store types. A colour
// here carries the pixel's mask value in its alpha byte, as a quantizer sample.
// Both quantizers answer quickly and are called directly.
//
// The exact picker knows only the colours it was given. Error diffusion can
// make a pixel visible whose colour was never sampled; such a colour gets the
// entry nearest to it (squared distance over mask value, red, green and blue,
// the lowest index on ties) instead of failing the whole write. Those answers
// are remembered in a small direct-mapped cache, made on first need, since
// each costs a pass over the palette.
class PaletteLookup {
public:
    explicit PaletteLookup(const Octree& octree);
    explicit PaletteLookup(const ColorPicker& picker);

    // Called for every pixel written, so kept inline.
    std::uint8_t indexOf(Color color) {
        if (octree)
            return static_cast<std::uint8_t>(
                octree->getPaletteIndex(color.alpha, color.red, color.green, color.blue));
        if (const auto index = picker->findIndex(color.alpha, color.red, color.green, color.blue))
            return static_cast<std::uint8_t>(*index);
        return unsampled(color);
    }
    Color entry(std::uint8_t index) const { return entries[index]; }

private:
    explicit PaletteLookup(const Quantizer& quantizer);
    std::uint8_t unsampled(Color color);

    struct CacheSlot {
        std::uint32_t key = 0;
        std::int32_t index = -1;  // -1: empty
    };
    static constexpr unsigned cacheBits = 12;

    // One of the two is set.
    const Octree* octree = nullptr;
    const ColorPicker* picker = nullptr;
    std::uint32_t size;
    std::array<Color, 256> entries{};
    std::vector<CacheSlot> nearestCache;  // exact picker, unsampled colours
};

}  // namespace RLE
