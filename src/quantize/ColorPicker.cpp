#include "quantize/ColorPicker.h"

#include <stdexcept>

namespace RLE {

ColorPicker::ColorPicker() { colors.reserve(maxColors); }

namespace {

std::uint32_t packed(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

std::uint32_t ColorPicker::slotOf(std::uint32_t key) const {
    // Multiplicative hashing: the top bits of the product depend on every bit
    // of the colour. The table never fills, so the probe finds an empty slot.
    constexpr std::uint32_t mask = std::tuple_size_v<decltype(colorIndices)> - 1;
    static_assert((mask & (mask + 1)) == 0, "the table size is a power of two");
    std::uint32_t i = (key * 2654435761u) >> 23 & mask;
    while (colorIndices[i].indexPlusOne != 0 && colorIndices[i].key != key) i = (i + 1) & mask;
    return i;
}

void ColorPicker::addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    const std::uint32_t key = packed(a, r, g, b);
    Slot& slot = colorIndices[slotOf(key)];
    if (slot.indexPlusOne != 0) return;
    if (colors.size() >= maxColors)
        throw std::runtime_error("Too many colors in image: full color quantization is needed.");
    colors.emplace_back(key);  // cannot fail: room for maxColors is reserved
    slot = {key, static_cast<std::uint32_t>(colors.size())};
}

std::uint32_t ColorPicker::getPaletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                           std::uint32_t b) const {
    const Slot& slot = colorIndices[slotOf(packed(a, r, g, b))];
    if (slot.indexPlusOne == 0)
        throw std::runtime_error("Unable to find palette index: color not in palette.");
    return slot.indexPlusOne - 1;
}

}  // namespace RLE
