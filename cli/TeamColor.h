#pragma once

#include <cstdint>
#include <vector>

#include "Png.h"

namespace cli {

// Tints an Rgba picture by its mask plane (one value a pixel) with the team
// colour 0xRRGGBB, the way a game shows a unit of that team. Integer rule,
// / truncating, for a pixel (r, g, b) with mask value m and team colour
// (R, G, B):
//   l   = (77 r + 150 g + 29 b + 128) >> 8        the pixel's brightness
//   t_c = (T_c l + 127) / 255                     the team colour at that brightness
//   c'  = (c (255 - m) + t_c m + 127) / 255       blended by the mask value
// Opacity is kept; m = 0 leaves the pixel as it is.
void tintByMask(PngImage& rgba, const std::vector<std::uint8_t>& mask, std::uint32_t teamRgb);

// A Grey mask plane for a picture (Rgba or Indexed): 255 for each visible
// pixel whose red, green and blue each differ from those of the key colour
// 0xRRGGBB by at most tolerance, 0 for every other pixel; found counts the
// former.
PngImage keyColourMask(const PngImage& picture, std::uint32_t keyRgb, unsigned tolerance,
                       std::size_t& found);

}  // namespace cli
