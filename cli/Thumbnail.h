#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "Png.h"

namespace cli {

// The widest image a thumbnail is made of: one row of it is decoded at a
// time, 4 bytes a pixel.
inline constexpr std::uint32_t thumbnailMaxWidth = std::uint32_t{1} << 25;

// A thumbnail of the RLE file in bytes (name names it in messages): an Rgba
// picture whose sides do not exceed maxSide, keeping the image's proportions
// (each side at least 1); smaller images come back whole. Each new pixel is
// the average of the pixels it covers in up to four of the rows it covers,
// weighted by their opacity, so transparent pixels do not darken the edges.
// Only those rows are decoded, one at a time, so memory and time follow the
// thumbnail's size and the image's width, never its area. Fails as the
// decoder does, and for images wider than thumbnailMaxWidth.
PngImage thumbnailOf(const std::string& name, std::span<const std::uint8_t> bytes, std::uint32_t maxSide);

}  // namespace cli
