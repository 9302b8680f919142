#pragma once

#include <memory>

#include "Png.h"
#include "host/Bitmap.h"

namespace cli {

// From the host bitmaps of a decoded file to the tool's PNG pictures. Host
// 32-bit pixels are blue, green, red, alpha in memory; PNG pixels are red,
// green, blue, alpha. (Encoding sees the pictures as they are.)

// A Format32bppArgb bitmap as an Rgba picture, its tag as the description.
PngImage fromHostImage(Corvisk::Host::Bitmap& image);
// An 8-bit indexed mask as a Grey plane of its pixel bytes.
PngImage fromHostMask(Corvisk::Host::Bitmap& mask);

}  // namespace cli
