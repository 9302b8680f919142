#pragma once

#include <cstdint>

#include "rle/Format.h"
#include "rle/Limits.h"

namespace Policy {

// The pixel count every door refuses above unless its caller raises or lifts
// it: the figure common image libraries refuse above as well.
inline constexpr std::uint64_t defaultMaxPixels = 178'956'970;

// What a door reads with when its caller says nothing.
inline constexpr RLE::Limits defaultLimits{defaultMaxPixels, 0};

// The most bytes of an RLE file whose header announces width x height that
// any door reads: no read goes further (the library's own file reads stop
// there), so that an endless stream costs no more than the picture.
inline constexpr std::uint64_t largestFileBytes(std::uint32_t width, std::uint32_t height) {
    return RLE::Format::largestFileBytes(width, height);
}

}  // namespace Policy
