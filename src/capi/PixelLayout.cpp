/*
 * Works out pixel and plane sizes and converts rows between channel orders. Refusals are thrown,
 * so a C function has to call the size helpers inside guarded().
 */
#include "capi/PixelLayout.h"

#include <cstring>
#include <limits>

#include "capi/Failure.h"

namespace CApi {

std::size_t bytesPerPixel(vantrel_layout layout) {
    switch (layout) {
    case VANTREL_BGRA8:
    case VANTREL_RGBA8: return 4;
    case VANTREL_INDEXED_ALPHA8: return 2;
    case VANTREL_INDEXED8: return 1;
    default: break;
    }
    throw argumentError("Unknown pixel layout.");
}

std::size_t planeBytes(std::uint32_t width, std::uint32_t height, std::size_t pixelBytes,
                       std::size_t stride) {
    // Computed in 64 bits, so that a 32-bit size_t cannot wrap.
    if (std::uint64_t{width} * pixelBytes > stride) throw argumentError("Stride shorter than a row.");
    // Dividing tests the product before it can wrap; the check for 0 protects the division.
    if (height != 0 && stride > std::numeric_limits<std::size_t>::max() / height)
        throw RLE::Error(RLE::ErrorKind::TooLarge, "Image too large.");
    return stride * height;
}

void convertRow(const std::uint8_t* from, std::uint8_t* to, std::uint32_t n, vantrel_layout layout) {
    if (layout == VANTREL_BGRA8) {
        std::memcpy(to, from, std::size_t{n} * 4);
        return;
    }
    // The rows must not overlap: to[0] is written before from[0] is read, so converting in place
    // would lose blue.
    for (std::uint32_t i = 0; i < n; ++i, from += 4, to += 4) {
        to[0] = from[2];
        to[1] = from[1];
        to[2] = from[0];
        to[3] = from[3];
    }
}

}  // namespace CApi
