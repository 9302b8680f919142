#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Png.h"

namespace cli {

// A paletted RLE image as a palette PNG picture, when that loses nothing:
// every pixel opaque or transparent (so always for store type 1, and for
// type 9 without partial opacity), and a palette entry left over for the
// transparent pixels. The palette keeps the file's order and colours; the
// lowest entry no visible pixel uses becomes the transparent one (black,
// opacity 0, as transparent pixels decode). Otherwise nothing.
//   palette     the file's entries as team << 24 | red << 16 | green << 8 | blue
//   indexAlpha  width * height pairs of palette index and opacity, as the
//               library decodes them (transparent pixels are index 0, opacity 0)
std::optional<PngImage> indexedPicture(std::uint32_t width, std::uint32_t height,
                                       const std::vector<std::uint32_t>& palette,
                                       const std::vector<std::uint8_t>& indexAlpha);

}  // namespace cli
