#pragma once

#include <memory>

#include "host/Bitmap.h"
#include "host/Export.h"

namespace RLE {
class Bitmap;
}

namespace Corvisk {

// A decoded RLE file as host bitmaps: Image(), the 32-bit ARGB picture, and
// Mask(), the per-pixel team-colour values as an 8-bit indexed bitmap with a
// grey palette (entry i is opaque grey i), or nullptr when the file has none.
// Image().Tag() describes the file's store type and palette.
//
// The bitmaps work on the decoded buffers in place, so pixels written through
// them land in memory this object owns. Dispose (also run by the destructor)
// disposes the bitmaps and then frees the buffers; it may be called again.
// Image() and Mask() keep returning the same, then disposed, bitmaps.
// Move-only; a moved-from object may only be destroyed or assigned to.
class CORVISK_API RLEBitmap final {
public:
    // Takes over the record's pixel and mask buffers and destroys the rest of
    // it. Throws the host layer's exceptions when a bitmap cannot be made.
    explicit RLEBitmap(std::unique_ptr<RLE::Bitmap> un_bitmap);
    ~RLEBitmap();

    RLEBitmap(RLEBitmap&& other) noexcept;
    RLEBitmap& operator=(RLEBitmap&& other) noexcept;
    RLEBitmap(const RLEBitmap&) = delete;
    RLEBitmap& operator=(const RLEBitmap&) = delete;

    Host::Bitmap& Image() const { return *Bitmap_; }
    Host::Bitmap* Mask() const { return Mask_.get(); }

    void Dispose() noexcept;

private:
    // Dispose, which the destructor runs first, disposes the bitmaps before
    // it frees the buffers under them.
    std::unique_ptr<Host::Bitmap> Bitmap_;
    std::unique_ptr<Host::Bitmap> Mask_;
    std::unique_ptr<unsigned char[]> BitmapBuffer_;
    std::unique_ptr<unsigned char[]> MaskBuffer_;
};

}  // namespace Corvisk
