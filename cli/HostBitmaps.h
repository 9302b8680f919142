#pragma once

#include <memory>

#include "Png.h"
#include "host/Bitmap.h"

namespace cli {

// Between the tool's PNG pictures and the library's host bitmaps. Host
// 32-bit pixels are blue, green, red, alpha in memory; PNG pixels are red,
// green, blue, alpha.

// An Rgba picture as a Format32bppArgb bitmap, an Indexed one as a
// Format8bppIndexed bitmap with the picture's palette.
std::unique_ptr<Corvisk::Host::Bitmap> toHostBitmap(const PngImage& image);
// A Grey plane as a Format8bppIndexed mask whose pixel bytes are the values.
std::unique_ptr<Corvisk::Host::Bitmap> toHostMask(const PngImage& mask);

// A Format32bppArgb bitmap as an Rgba picture, its tag as the description.
PngImage fromHostImage(Corvisk::Host::Bitmap& image);
// An 8-bit indexed mask as a Grey plane of its pixel bytes.
PngImage fromHostMask(Corvisk::Host::Bitmap& mask);

}  // namespace cli
