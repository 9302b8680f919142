#include "rle/PaletteLookup.h"

#include <algorithm>

#include "quantize/ColorPicker.h"

namespace RLE {

PaletteLookup::PaletteLookup(const Quantizer& quantizer)
    : quantizer(quantizer), size(std::min<std::uint32_t>(quantizer.getPaletteSize(), 256)) {
    if (size > 0) std::copy_n(quantizer.getPalette(), size, entries.begin());
}

PaletteLookup::PaletteLookup(const Octree& octree) : PaletteLookup(static_cast<const Quantizer&>(octree)) {
    this->octree = &octree;
}

PaletteLookup::PaletteLookup(const ColorPicker& picker) : PaletteLookup(static_cast<const Quantizer&>(picker)) {
    cache.resize(std::size_t{1} << cacheBits);
    for (std::uint32_t i = 0; i < size; ++i) sortedColors.push_back(entries[i].argb());
    std::sort(sortedColors.begin(), sortedColors.end());
}

// The exact picker's answer, or the nearest entry for a colour it never got.
std::uint32_t PaletteLookup::find(Color color) const {
    if (!inPalette(color)) return nearest(color);
    return quantizer.getPaletteIndex(color.alpha, color.red, color.green, color.blue);
}

bool PaletteLookup::inPalette(Color color) const {
    return std::binary_search(sortedColors.begin(), sortedColors.end(), color.argb());
}

std::uint32_t PaletteLookup::nearest(Color color) const {
    auto square = [](int d) { return d * d; };
    std::uint32_t best = 0;
    int bestDistance = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
        const Color e = entries[i];
        const int distance = square(color.alpha - e.alpha) + square(color.red - e.red) +
                             square(color.green - e.green) + square(color.blue - e.blue);
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace RLE
