/*
 * Recolours a picture in place, pixel by pixel, as far as its mask asks for.
 */
#include "TeamColor.h"

#include <array>
#include <stdexcept>

namespace cli {

void tintByMask(PngImage& rgba, const std::vector<std::uint8_t>& mask, std::uint32_t teamRgb) {
    if (rgba.layout != PngImage::Layout::Rgba || mask.size() * 4 != rgba.pixels.size())
        throw std::logic_error("tintByMask takes an Rgba picture and a mask of its size");
    const std::array<std::uint32_t, 3> team{teamRgb >> 16 & 255, teamRgb >> 8 & 255,
                                            teamRgb & 255};
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const std::uint32_t m = mask[i];
        if (m == 0) continue;
        std::uint8_t* p = &rgba.pixels[4 * i];
        // The weights add up to 256, so white keeps brightness 255. It is taken before the loop
        // below overwrites the channels.
        const std::uint32_t l = (77u * p[0] + 150u * p[1] + 29u * p[2] + 128) >> 8;
        for (std::size_t c = 0; c < 3; ++c) {
            // Grey 100 under team colour 0xFF0000 with m = 128 has l = 100 and tints of 100, 0, 0,
            // so it becomes (100, 50, 50).
            const std::uint32_t tinted = (team[c] * l + 127) / 255;
            p[c] = static_cast<std::uint8_t>((p[c] * (255 - m) + tinted * m + 127) / 255);
        }
    }
}

}  // namespace cli
