#pragma once

#include <cstdint>

#include "host/Export.h"

namespace Corvisk::Host {

// A colour of four 8-bit components. Its ARGB value has alpha in bits 24 to
// 31, red in 16 to 23, green in 8 to 15 and blue in 0 to 7, which in
// little-endian memory is the byte order of a 32-bit ARGB pixel.
class CORVISK_API Color {
public:
    constexpr Color() = default;

    // Throws ArgumentException when a component lies outside 0 to 255.
    static Color FromArgb(int alpha, int red, int green, int blue);
    static constexpr Color FromArgb(std::uint32_t argb) { return Color(argb); }

    constexpr std::uint32_t ToArgb() const { return argb_; }
    constexpr std::uint8_t A() const { return static_cast<std::uint8_t>(argb_ >> 24); }
    constexpr std::uint8_t R() const { return static_cast<std::uint8_t>(argb_ >> 16); }
    constexpr std::uint8_t G() const { return static_cast<std::uint8_t>(argb_ >> 8); }
    constexpr std::uint8_t B() const { return static_cast<std::uint8_t>(argb_); }

    friend constexpr bool operator==(Color, Color) = default;

private:
    constexpr explicit Color(std::uint32_t argb) : argb_(argb) {}

    std::uint32_t argb_ = 0;
};

}  // namespace Corvisk::Host
