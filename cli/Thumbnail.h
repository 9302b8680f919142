#pragma once

#include <cstdint>

#include "Png.h"

namespace cli {

// An Rgba picture scaled down so that neither side exceeds maxSide, keeping
// its proportions (each side at least 1); smaller pictures come back as they
// are. Each new pixel is the average of the pixels it covers, weighted by
// their opacity, so transparent pixels do not darken the edges.
PngImage fitWithin(const PngImage& rgba, std::uint32_t maxSide);

}  // namespace cli
