#pragma once

#include "Png.h"
#include "host/Bitmap.h"

namespace cli {

// The mask plane of a file read through the library's classic interface
// (an 8-bit indexed host bitmap) as a Grey plane of its pixel bytes.
PngImage fromHostMask(Corvisk::Host::Bitmap& mask);

}  // namespace cli
