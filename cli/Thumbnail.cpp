/*
 * Shrinks a picture by box averaging. The output size comes first, from the longest side; then
 * each output pixel gets a block of source pixels, one range per axis, and the block is averaged
 * into it. Sums and products are 64-bit, so large sides do not overflow.
 */
#include "Thumbnail.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace cli {

namespace {

std::uint32_t scaled(std::uint32_t side, std::uint32_t longest, std::uint32_t maxSide) {
    // Rounds to nearest, then clamps so a thin side survives: 1000 x 3 within 128 gives (384 +
    // 500) / 1000 = 0, raised to 1.
    const std::uint64_t n = (std::uint64_t{side} * maxSide + longest / 2) / longest;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 1, maxSide));
}

// The source range [first, last) that output position i of n covers.
std::pair<std::uint32_t, std::uint32_t> span(std::uint32_t i, std::uint32_t n, std::uint32_t size) {
    // Each range ends where the next begins, so no source pixel is skipped or counted twice. For
    // 300 pixels onto 128, position 0 covers [0, 2) and position 1 covers [2, 4).
    const auto first = static_cast<std::uint32_t>(std::uint64_t{i} * size / n);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{i + 1} * size / n);
    return {first, std::max(last, first + 1)};
}

void averageInto(const PngImage& from, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                 std::uint32_t y1, std::uint8_t* to) {
    std::array<std::uint64_t, 3> colour{};
    std::uint64_t alpha = 0;
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const std::uint8_t* p = &from.pixels[(std::size_t{y} * from.width + x) * 4];
            // Weighting by opacity: an opaque red pixel beside a fully transparent one averages to
            // red 255 at opacity (255 + 1) / 2 = 128, not to a darker red.
            for (std::size_t c = 0; c < 3; ++c) colour[c] += std::uint64_t{p[c]} * p[3];
            alpha += p[3];
        }
    // The ranges must not be empty, as this count is a divisor below. A block with no opacity at
    // all skips the colour division and becomes transparent black.
    const std::uint64_t count = std::uint64_t{x1 - x0} * (y1 - y0);
    for (std::size_t c = 0; c < 3; ++c)
        to[c] = alpha == 0 ? 0 : static_cast<std::uint8_t>((colour[c] + alpha / 2) / alpha);
    to[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
}

}  // namespace

PngImage fitWithin(const PngImage& rgba, std::uint32_t maxSide) {
    if (rgba.layout != PngImage::Layout::Rgba || maxSide == 0)
        throw std::logic_error("fitWithin takes an Rgba picture and a positive side");
    const std::uint32_t longest = std::max(rgba.width, rgba.height);
    // Pictures are never enlarged, and one with an empty side returns here before any scaling.
    if (longest <= maxSide || rgba.width == 0 || rgba.height == 0) return rgba;
    PngImage out;
    out.layout = PngImage::Layout::Rgba;
    out.width = scaled(rgba.width, longest, maxSide);
    out.height = scaled(rgba.height, longest, maxSide);
    out.pixels.resize(std::size_t{out.width} * out.height * 4);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        const auto [y0, y1] = span(y, out.height, rgba.height);
        for (std::uint32_t x = 0; x < out.width; ++x) {
            const auto [x0, x1] = span(x, out.width, rgba.width);
            averageInto(rgba, x0, x1, y0, y1, &out.pixels[(std::size_t{y} * out.width + x) * 4]);
        }
    }
    return out;
}

}  // namespace cli
