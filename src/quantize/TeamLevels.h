#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "quantize/ColorHistogram.h"

namespace RLE {

// The team value the palette keeps for each team value 0..255. Every value is
// kept as it is while the bins use at most maxLevels distinct non-zero values;
// beyond that neighbouring values are merged, always the pair whose merge adds
// the least weighted squared error, into levels at their weighted mean. Zero
// (no team colour) is never merged with another value and no non-zero value
// becomes zero, so no pixel gains or loses team colour.
std::array<std::uint8_t, 256> teamLevels(const std::vector<ColorHistogram::Bin>& bins, std::uint32_t maxLevels);

}  // namespace RLE
