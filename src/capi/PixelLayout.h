#pragma once

#include <cstddef>
#include <cstdint>

#include "capi/vantrel.h"

namespace CApi {

// The bytes of one pixel of a layout; an unknown layout is refused.
std::size_t bytesPerPixel(vantrel_layout layout);

// The bytes of a plane of height rows of stride bytes, each holding width
// pixels of pixelBytes bytes. A stride shorter than a row is refused; a plane
// beyond the address space is too large.
std::size_t planeBytes(std::uint32_t width, std::uint32_t height, std::size_t pixelBytes,
                       std::size_t stride);

// Copies one row of n pixels between the codec's blue, green, red, opacity
// order and a 4-byte layout (BGRA8 or RGBA8); the order is its own inverse.
void convertRow(const std::uint8_t* from, std::uint8_t* to, std::uint32_t n, vantrel_layout layout);

}  // namespace CApi
