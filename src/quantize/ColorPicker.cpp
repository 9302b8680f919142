#include "quantize/ColorPicker.h"

#include <stdexcept>

namespace RLE {

ColorPicker::ColorPicker() { colors.reserve(maxColors); }

namespace {

std::uint32_t packed(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace

void ColorPicker::addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    const std::uint32_t key = packed(a, r, g, b);
    if (colorIndices.contains(key)) return;
    if (colors.size() >= maxColors)
        throw std::runtime_error("Too many colors in image: full color quantization is needed.");
    colorIndices.emplace(key, static_cast<std::uint32_t>(colors.size()));
    colors.emplace_back(key);  // cannot fail: room for maxColors is reserved
}

std::uint32_t ColorPicker::getPaletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                           std::uint32_t b) const {
    const auto found = colorIndices.find(packed(a, r, g, b));
    if (found == colorIndices.end())
        throw std::runtime_error("Unable to find palette index: color not in palette.");
    return found->second;
}

}  // namespace RLE
