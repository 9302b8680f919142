#pragma once

#include <cstdint>

#include "rle/Limits.h"

namespace Policy {

// The pixel count every door refuses above unless its caller raises or lifts
// it: the figure common image libraries refuse above as well.
inline constexpr std::uint64_t defaultMaxPixels = 178'956'970;

// What a door reads with when its caller says nothing.
inline constexpr RLE::Limits defaultLimits{defaultMaxPixels, 0};

}  // namespace Policy
