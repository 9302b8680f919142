#pragma once

#include <memory>

#include "host/Bitmap.h"
#include "image/Bitmap.h"

namespace Corvisk {

// Copies a Format32bppArgb or Format8bppIndexed bitmap, and the pixel bytes of
// an optional Format8bppIndexed mask, into a new image record with the
// bitmaps' strides. The mask is examined first and must cover the bitmap.
// An indexed bitmap's palette of n entries becomes a record palette of 256
// entries, those from n on 0, with colorCount n. Both bitmaps are unlocked
// again on every exit; failures are Host::Exception.
std::unique_ptr<RLE::Bitmap> toUnmanagedBitmap(Host::Bitmap& bitmap, Host::Bitmap* mask);

}  // namespace Corvisk
