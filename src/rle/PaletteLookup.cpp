#include "rle/PaletteLookup.h"

#include <algorithm>

namespace RLE {

PaletteLookup::PaletteLookup(const Quantizer& quantizer)
    : size(std::min<std::uint32_t>(quantizer.getPaletteSize(), 256)) {
    if (size > 0) std::copy_n(quantizer.getPalette(), size, entries.begin());
}

PaletteLookup::PaletteLookup(const Octree& octree) : PaletteLookup(static_cast<const Quantizer&>(octree)) {
    this->octree = &octree;
}

PaletteLookup::PaletteLookup(const ColorPicker& picker) : PaletteLookup(static_cast<const Quantizer&>(picker)) {
    this->picker = &picker;
}

std::uint8_t PaletteLookup::unsampled(Color color) {
    if (nearestCache.empty()) nearestCache.resize(std::size_t{1} << cacheBits);
    const std::uint32_t key = color.argb();
    CacheSlot& slot = nearestCache[(key * 2654435761u) >> (32 - cacheBits)];
    if (slot.index < 0 || slot.key != key) {
        slot.key = key;
        slot.index = static_cast<std::int32_t>(nearest(color));
    }
    return static_cast<std::uint8_t>(slot.index);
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
