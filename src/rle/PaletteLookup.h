#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/Color.h"
#include "quantize/Octree.h"

namespace RLE {

class ColorPicker;
class Quantizer;

// Finds the palette index of a pixel for the paletted store types. A colour
// here carries the pixel's mask value in its alpha byte, as a quantizer sample.
//
// The octree remembers the answer of every cell it was asked about and is
// called directly. The exact picker's answers are remembered here, in a small
// direct-mapped cache, since an image has far fewer distinct colours than
// pixels and the picker's lookup is a map search.
//
// The exact picker knows only the colours it was given. Error diffusion can
// make a pixel visible whose colour was never sampled; such a colour gets the
// entry nearest to it (squared distance over mask value, red, green and blue,
// the lowest index on ties) instead of failing the whole write.
class PaletteLookup {
public:
    explicit PaletteLookup(const Octree& octree);
    explicit PaletteLookup(const ColorPicker& picker);

    // Called for every pixel written, so kept inline.
    std::uint8_t indexOf(Color color) {
        if (octree)
            return static_cast<std::uint8_t>(
                octree->getPaletteIndex(color.alpha, color.red, color.green, color.blue));
        const std::uint32_t key = color.argb();
        CacheSlot& slot = cache[(key * 2654435761u) >> (32 - cacheBits)];
        if (slot.index < 0 || slot.key != key) {
            slot.key = key;
            slot.index = static_cast<std::int32_t>(find(color));
        }
        return static_cast<std::uint8_t>(slot.index);
    }
    Color entry(std::uint8_t index) const { return entries[index]; }

private:
    explicit PaletteLookup(const Quantizer& quantizer);
    std::uint32_t find(Color color) const;
    bool inPalette(Color color) const;
    std::uint32_t nearest(Color color) const;

    struct CacheSlot {
        std::uint32_t key = 0;
        std::int32_t index = -1;  // -1: empty
    };
    static constexpr unsigned cacheBits = 12;

    const Quantizer& quantizer;
    const Octree* octree = nullptr;  // the octree, or null for the exact picker
    std::uint32_t size;
    std::array<Color, 256> entries{};
    std::vector<std::uint32_t> sortedColors;  // exact picker: the palette's packed colours
    std::vector<CacheSlot> cache;             // exact picker only
};

}  // namespace RLE
