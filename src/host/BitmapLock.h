#pragma once

#include "host/Bitmap.h"
#include "host/BitmapData.h"
#include "host/Export.h"

namespace Corvisk::Host {

// Holds a lock on a bitmap for one scope and unlocks it on every exit. The
// bitmap must outlive the guard; do not unlock the guard's data by hand.
class CORVISK_API BitmapLock {
public:
    // Locks the whole bitmap in its own format.
    explicit BitmapLock(Bitmap& bitmap, ImageLockMode mode = ImageLockMode::ReadOnly);
    BitmapLock(Bitmap& bitmap, const Rectangle& area, ImageLockMode mode,
               Host::PixelFormat format);
    ~BitmapLock();

    BitmapLock(const BitmapLock&) = delete;
    BitmapLock& operator=(const BitmapLock&) = delete;

    const BitmapData& Data() const { return data_; }

private:
    Bitmap& bitmap_;
    BitmapData data_;
};

}  // namespace Corvisk::Host
