/*
 * Copies a locked 8-bit host bitmap into a tightly packed Grey plane, one byte per pixel.
 */
#include "HostBitmaps.h"

#include <cstring>

#include "host/BitmapLock.h"

namespace cli {

namespace Host = Corvisk::Host;

PngImage fromHostMask(Host::Bitmap& bitmap) {
    PngImage plane;
    plane.width = static_cast<std::uint32_t>(bitmap.Width());
    plane.height = static_cast<std::uint32_t>(bitmap.Height());
    plane.layout = PngImage::Layout::Grey;
    plane.pixels.resize(std::size_t{plane.width} * plane.height);
    Host::BitmapLock lock(bitmap);
    const Host::BitmapData& data = lock.Data();
    // Rows are copied one by one because Stride may differ from the width; the signed offset also
    // works for a negative Stride.
    for (std::uint32_t y = 0; y < plane.height; ++y)
        std::memcpy(plane.pixels.data() + std::size_t{y} * plane.width,
                    static_cast<const std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride,
                    plane.width);
    return plane;
}

}  // namespace cli
