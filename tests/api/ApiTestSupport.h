#pragma once

#include <cstdint>
#include <vector>

#include "api/Corvisk.h"

namespace vtest {

// The pixels of a Format32bppArgb bitmap as ARGB values, row by row.
std::vector<std::uint32_t> argbPixels(Corvisk::Host::Bitmap& bitmap);
// The pixel bytes of a Format8bppIndexed bitmap, row by row, without padding.
std::vector<std::uint8_t> indexBytes(Corvisk::Host::Bitmap& bitmap);

}  // namespace vtest
