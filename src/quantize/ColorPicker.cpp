/*
 * Reserves the full palette up front, so that adding colours never reallocates it, and turns a
 * lookup that finds nothing into an exception.
 */
#include "quantize/ColorPicker.h"

namespace RLE {

ColorPicker::ColorPicker() { colors.reserve(maxColors); }

std::uint32_t ColorPicker::getPaletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                           std::uint32_t b) const {
    const std::optional<std::uint32_t> index = findIndex(a, r, g, b);
    if (!index) throw Error(ErrorKind::InvalidArgument, "Unable to find palette index: color not in palette.");
    return *index;
}

}  // namespace RLE
