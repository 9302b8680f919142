/*
 * Fills the palettes of the exact and kept sources, each capped at 256 entries, and finds an index
 * for colours the exact picker does not know. A kept palette folds the mask plane into its
 * entries, since each index can carry just one mask value.
 */
#include "rle/PaletteLookup.h"

#include <algorithm>

#include "quantize/NearestEntry.h"
#include "image/IndexedRow.h"

namespace RLE {

ExactPalette::ExactPalette(std::unique_ptr<ColorPicker> built) : picker(std::move(built)) {
    palette.size = std::min<std::uint32_t>(picker->getPaletteSize(), 256);
    if (palette.size > 0) std::copy_n(picker->getPalette(), palette.size, palette.colors.begin());
}

std::uint8_t ExactPalette::unsampled(Color color) {
    if (nearestCache.empty()) nearestCache.resize(std::size_t{1} << cacheBits);
    const std::uint32_t key = color.argb();
    // The product wraps at 32 bits and its top 12 bits pick one of 4096 slots: key 1 lands in slot
    // 2531.
    CacheSlot& slot = nearestCache[(key * 2654435761u) >> (32 - cacheBits)];
    // Key 0 is a real colour, so the negative index marks emptiness; a colliding colour simply
    // overwrites the slot.
    if (slot.index < 0 || slot.key != key) {
        slot.key = key;
        slot.index = static_cast<std::int32_t>(nearestEntry(palette.colors.data(), palette.size, color));
    }
    return static_cast<std::uint8_t>(slot.index);
}

KeptPalette::KeptPalette(const ImageView& view) {
    palette.size = std::min<std::uint32_t>(view.paletteSize, 256);
    for (std::uint32_t i = 0; i < palette.size; ++i) {
        palette.colors[i] = view.palette[i];
        // The source alpha is opacity, but here the byte means mask value.
        palette.colors[i].alpha = 0;
    }
    if (!view.hasMask() || view.width == 0) return;
    // How many visible pixels of each index carry each mask value.
    std::vector<std::uint32_t> counts(std::size_t{256} * 256);
    for (std::uint32_t y = 0; y < view.height; ++y) {
        const IndexedRow row(view, y);
        const std::uint8_t* mask = view.mask + static_cast<std::ptrdiff_t>(y) * view.maskStride;
        for (std::uint32_t x = 0; x < view.width; ++x)
            if (row.color(x).alpha != 0) ++counts[std::size_t{row.index(x)} * 256 + mask[x]];
    }
    for (std::uint32_t i = 0; i < palette.size; ++i) {
        const auto first = counts.begin() + static_cast<std::ptrdiff_t>(i) * 256;
        // max_element keeps the first of equal counts: the smaller mask value.
        const auto most = std::max_element(first, first + 256);
        // An index no visible pixel uses keeps mask value 0.
        if (*most > 0) palette.colors[i].alpha = static_cast<std::uint8_t>(most - first);
    }
}

}  // namespace RLE
