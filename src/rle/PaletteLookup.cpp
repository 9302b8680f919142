#include "rle/PaletteLookup.h"

#include <algorithm>

#include "quantize/NearestEntry.h"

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
        slot.index = static_cast<std::int32_t>(nearestEntry(entries.data(), size, color));
    }
    return static_cast<std::uint8_t>(slot.index);
}

}  // namespace RLE
