/*
 * Multiplies a picture's sides and throws, with the figures in the message, when the product
 * exceeds the limit.
 */
#include "ImageLimits.h"

#include <stdexcept>
#include <string>

namespace cli {

void checkPixels(std::uint32_t width, std::uint32_t height, std::uint64_t maxPixels) {
    // Two 32-bit sides cannot overflow 64 bits; in 32 bits, 65536 x 65536 would wrap to 0 and
    // pass.
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (maxPixels == 0 || pixels <= maxPixels) return;
    throw std::runtime_error("the image is " + std::to_string(width) + "x" +
                             std::to_string(height) + " (" + std::to_string(pixels) +
                             " pixels), more than --max-pixels " + std::to_string(maxPixels) +
                             " allows");
}

}  // namespace cli
