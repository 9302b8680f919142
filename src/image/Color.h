#pragma once

#include <cstdint>

namespace RLE {

// A 4-byte colour laid out blue, green, red, alpha in memory. Read as one
// little-endian 32-bit number it is the host's ARGB integer, and that packed
// value is the colour's whole identity. The fourth byte is opacity in pixel
// buffers and host palettes, but a team-colour (mask) value in RLE palettes,
// in the writer's row buffers and in quantizer samples.
struct Color {
    std::uint8_t blue = 0;
    std::uint8_t green = 0;
    std::uint8_t red = 0;
    std::uint8_t alpha = 0;

    constexpr Color() = default;

    constexpr explicit Color(std::uint32_t argb)
        : blue(static_cast<std::uint8_t>(argb)),
          green(static_cast<std::uint8_t>(argb >> 8)),
          red(static_cast<std::uint8_t>(argb >> 16)),
          alpha(static_cast<std::uint8_t>(argb >> 24)) {}

    constexpr Color(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b)
        : blue(b), green(g), red(r), alpha(a) {}

    constexpr std::uint32_t argb() const {
        return std::uint32_t{alpha} << 24 | std::uint32_t{red} << 16 |
               std::uint32_t{green} << 8 | blue;
    }

    friend constexpr bool operator==(Color x, Color y) { return x.argb() == y.argb(); }
};

static_assert(sizeof(Color) == 4, "colours are packed into arrays of 4-byte entries");

}  // namespace RLE
