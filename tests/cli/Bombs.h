#pragma once

#include <cstdint>
#include <vector>

#include "support/RleFileBuilder.h"

namespace vtest {

// Small files that announce far more than they hold, to check that the tool
// refuses them before it allocates what they announce.

// A valid type 6 RLE file of width x 1 pixels: transparent runs and empty
// shadow runs of 255 pixels, 2 bytes for every 510 pixels.
Bytes rleBomb(std::uint32_t width);

// A valid type 9 RLE file of side x side pixels whose rows are transparent
// but for their last pixel, opaque in the palette's first colour (red): 103
// bytes a row, 1.3 MB for side 13000.
Bytes rleSquareBomb(std::uint32_t side);

// A PNG of width x height 8-bit RGBA pixels whose image data ends after
// one byte: under 70 bytes for any size.
Bytes pngBomb(std::uint32_t width, std::uint32_t height);

// The PNG with a zTXt chunk after its header whose text inflates to
// `inflated` bytes.
Bytes withTextBomb(const Bytes& png, std::uint64_t inflated);

// A palette PNG of one row of indices at bitDepth (1, 2, 4 or 8) whose
// PLTE holds `entries` entries (grey levels 0, 1, ...): indices at or beyond
// `entries` name colours the file does not have.
Bytes palettePng(std::uint8_t bitDepth, std::uint32_t entries, const std::vector<std::uint8_t>& indices);

}  // namespace vtest
