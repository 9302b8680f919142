/*
 * Ties a bitmap lock to an object's lifetime, taking it on construction and returning it on
 * destruction.
 */
#include "host/BitmapLock.h"

namespace Corvisk::Host {

BitmapLock::BitmapLock(Bitmap& bitmap, ImageLockMode mode)
    : BitmapLock(bitmap, Rectangle{0, 0, bitmap.Width(), bitmap.Height()}, mode,
                 bitmap.PixelFormat()) {}

// If LockBits throws, the guard never comes into being and no unlock follows.
BitmapLock::BitmapLock(Bitmap& bitmap, const Rectangle& area, ImageLockMode mode,
                       Host::PixelFormat format)
    : bitmap_(bitmap), data_(bitmap.LockBits(area, mode, format)) {}

BitmapLock::~BitmapLock() { bitmap_.UnlockBits(data_); }

}  // namespace Corvisk::Host
