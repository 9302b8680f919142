#pragma once

// The 5- and 6-bit channels of RGB565 colours and of opacity bytes, and the
// 8-bit channels they come from: shared by the reader and writer of the
// format (rle/Format.h) and by the quantizers, which build 16-bit palettes.

#include <cstdint>

namespace RLE::Format {

// Channel conversions; every division truncates.
constexpr std::uint32_t expand5(std::uint32_t x) { return (x * 255 + 15) / 31; }
constexpr std::uint32_t expand6(std::uint32_t x) { return (x * 255 + 31) / 63; }
constexpr std::uint32_t round5(std::uint32_t x) { return (x * 31 + 127) / 255; }
constexpr std::uint32_t round6(std::uint32_t x) { return (x * 63 + 127) / 255; }

constexpr std::uint16_t packRgb565(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    return static_cast<std::uint16_t>(round5(red) << 11 | round6(green) << 5 | round5(blue));
}
constexpr std::uint32_t red565(std::uint16_t v) { return expand5(v >> 11); }
constexpr std::uint32_t green565(std::uint16_t v) { return expand6((v >> 5) & 63); }
constexpr std::uint32_t blue565(std::uint16_t v) { return expand5(v & 31); }

}  // namespace RLE::Format
