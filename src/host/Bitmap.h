#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "host/BitmapData.h"
#include "host/Color.h"
#include "host/ColorPalette.h"
#include "host/Export.h"
#include "host/ImageLockMode.h"
#include "host/PixelFormat.h"
#include "host/Rectangle.h"

namespace Corvisk::Host {

// A picture of Width() by Height() pixels in one pixel format, rows top row
// first. It either wraps pixel memory that its caller owns, without copying
// it, or owns zero-filled memory that it allocated itself. Indexed formats
// carry a palette (at most 2, 16 or 256 entries for 1, 4 or 8 bits per pixel).
//
// Pixels are reached by locking an area with LockBits; every lock must be
// followed by UnlockBits (BitmapLock does both). One lock at a time.
// Dispose releases owned memory and ends the bitmap's use; it may be called
// again and is called by the destructor. A disposed bitmap still answers its
// queries but cannot be locked.
class CORVISK_API Bitmap {
public:
    // Owns rows of the smallest stride that holds Width() pixels and is a
    // multiple of 4. Throws ArgumentException for a non-positive size, an
    // undefined format or a size whose rows or memory cannot be addressed.
    Bitmap(int width, int height, Host::PixelFormat format);
    // Wraps height rows of stride bytes starting at scan0, which must stay
    // valid until the bitmap is disposed. Throws ArgumentException for a
    // non-positive size, a stride that is not a positive multiple of 4 or is
    // too short for a row, an undefined format or a null scan0.
    Bitmap(int width, int height, int stride, Host::PixelFormat format, void* scan0);
    ~Bitmap();

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    Host::PixelFormat PixelFormat() const { return format_; }

    // A copy of the palette; empty for formats that are not indexed. A new
    // 8-bit indexed bitmap has 256 entries of 0.
    ColorPalette Palette() const { return palette_; }
    // Throws ArgumentException for more entries than the format can index.
    void SetPalette(const ColorPalette& palette);

    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }

    // Gives in-place access to an area in the bitmap's own format (no
    // conversion is made). Throws ArgumentException for an area outside the
    // bitmap, one that does not start on a byte, or another format, and
    // Exception when the bitmap is disposed or already locked.
    BitmapData LockBits(const Rectangle& area, ImageLockMode mode, Host::PixelFormat format);
    // Ends the lock that produced data. Does nothing on a disposed bitmap;
    // throws Exception when data is not that of the current lock.
    void UnlockBits(const BitmapData& data);

    // One pixel of a Format32bppArgb bitmap. Throw ArgumentException for a
    // position outside the bitmap and Exception for other formats or a
    // disposed bitmap.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, Color color);

    void Dispose() noexcept;
    bool IsDisposed() const { return disposed_; }

private:
    std::uint8_t* pixelAddress(int x, int y) const;

    int width_;
    int height_;
    int stride_;
    Host::PixelFormat format_;
    std::unique_ptr<std::uint8_t[]> owned_;
    std::uint8_t* scan0_;
    ColorPalette palette_;
    std::string tag_;
    bool locked_ = false;
    void* lockedScan0_ = nullptr;
    bool disposed_ = false;
};

}  // namespace Corvisk::Host
