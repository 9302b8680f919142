#include "HostBitmaps.h"

#include <cstring>
#include <stdexcept>

#include "host/BitmapLock.h"

namespace cli {

namespace Host = Corvisk::Host;

namespace {

std::uint8_t* row(const Host::BitmapData& data, std::uint32_t y) {
    return static_cast<std::uint8_t*>(data.Scan0) + static_cast<std::ptrdiff_t>(y) * data.Stride;
}

// Swaps bytes 0 and 2 of every 4-byte pixel: BGRA -> RGBA.
void swapRedBlue(const std::uint8_t* from, std::uint8_t* to, std::uint32_t pixels) {
    for (std::uint32_t x = 0; x < pixels; ++x, from += 4, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    }
}

}  // namespace

PngImage fromHostImage(Host::Bitmap& image) {
    if (image.PixelFormat() != Host::PixelFormat::Format32bppArgb)
        throw std::logic_error("decoded images are 32-bit ARGB");
    PngImage picture;
    picture.width = static_cast<std::uint32_t>(image.Width());
    picture.height = static_cast<std::uint32_t>(image.Height());
    picture.layout = PngImage::Layout::Rgba;
    picture.description = image.Tag();
    picture.pixels.resize(std::size_t{picture.width} * picture.height * 4);
    Host::BitmapLock lock(image);
    for (std::uint32_t y = 0; y < picture.height; ++y)
        swapRedBlue(row(lock.Data(), y), picture.pixels.data() + std::size_t{y} * picture.width * 4,
                    picture.width);
    return picture;
}

PngImage fromHostMask(Host::Bitmap& bitmap) {
    PngImage plane;
    plane.width = static_cast<std::uint32_t>(bitmap.Width());
    plane.height = static_cast<std::uint32_t>(bitmap.Height());
    plane.layout = PngImage::Layout::Grey;
    plane.pixels.resize(std::size_t{plane.width} * plane.height);
    Host::BitmapLock lock(bitmap);
    for (std::uint32_t y = 0; y < plane.height; ++y)
        std::memcpy(plane.pixels.data() + std::size_t{y} * plane.width, row(lock.Data(), y),
                    plane.width);
    return plane;
}

}  // namespace cli
