/*
 * Recolours pictures pixel by pixel in integer arithmetic, with no state kept between calls. One
 * function selects pixels by closeness to a key colour and writes them as a plane. The other
 * changes a picture in place through such a plane, whose pixels vector has the one byte per pixel
 * it takes as its mask.
 */
#include "TeamColor.h"

#include <array>
#include <cstdlib>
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
        // The weights add up to 256, so white gives 65408 >> 8 = 255 and l fits a byte. It is
        // taken before the loop below overwrites the channels it reads.
        const std::uint32_t l = (77u * p[0] + 150u * p[1] + 29u * p[2] + 128) >> 8;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::uint32_t tinted = (team[c] * l + 127) / 255;
            // With p[c] = 200, tinted = 100 and m = 128 this is 38327 / 255 = 150; m = 255 leaves
            // exactly the tinted value.
            p[c] = static_cast<std::uint8_t>((p[c] * (255 - m) + tinted * m + 127) / 255);
        }
    }
}

PngImage keyColourMask(const PngImage& picture, std::uint32_t keyRgb, unsigned tolerance,
                       std::size_t& found) {
    const std::array<int, 3> key{static_cast<int>(keyRgb >> 16 & 255), static_cast<int>(keyRgb >> 8 & 255),
                                 static_cast<int>(keyRgb & 255)};
    PngImage mask;
    mask.width = picture.width;
    mask.height = picture.height;
    mask.layout = PngImage::Layout::Grey;
    mask.pixels.resize(std::size_t{picture.width} * picture.height);
    found = 0;
    for (std::size_t i = 0; i < mask.pixels.size(); ++i) {
        std::array<int, 4> rgba{};  // red, green, blue, opacity
        if (picture.layout == PngImage::Layout::Indexed) {
            const std::uint32_t argb = picture.palette[picture.pixels[i]];
            rgba = {static_cast<int>(argb >> 16 & 255), static_cast<int>(argb >> 8 & 255),
                    static_cast<int>(argb & 255), static_cast<int>(argb >> 24)};
        } else {
            const std::uint8_t* p = &picture.pixels[4 * i];
            rgba = {p[0], p[1], p[2], p[3]};
        }
        // An opacity of zero rules the pixel out before its colour is compared.
        bool near = rgba[3] != 0;
        for (std::size_t c = 0; c < 3 && near; ++c)
            near = static_cast<unsigned>(std::abs(rgba[c] - key[c])) <= tolerance;
        if (!near) continue;
        mask.pixels[i] = 255;
        ++found;
    }
    return mask;
}

}  // namespace cli
