#pragma once

// Error diffusion for the writer. After a pixel is written, the difference
// between its row-buffer values and what the file reproduces for it is spread
// over the four neighbours not yet encoded, with the weights 7 (right), 3
// (below left), 5 (below) and 1 (below right) in sixteenths.

#include <algorithm>
#include <array>
#include <cstdint>

#include "image/Color.h"

namespace RLE {

// The writer's two buffered rows. Each buffer has one entry beyond the row's
// width, which only receives shares falling right of the last pixel. The
// alpha byte of a colour entry holds the pixel's mask value; its opacity
// lives in the separate opacity buffers.
struct RowBuffers {
    Color* colors;
    std::uint8_t* alpha;
    Color* nextColors;
    std::uint8_t* nextAlpha;
};

// Errors are buffer value minus reproduced value, per channel.
struct PixelError {
    int blue = 0;
    int green = 0;
    int red = 0;
    int mask = 0;
    int opacity = 0;
};

// Which channels of a colour entry a store type reproduces, and so diffuses.
enum class DiffusedChannels { none, rgb, rgbAndMask };

// e * w / 16 rounded half away from zero; each share comes from the full error.
constexpr int shareOf(int error, int weight) { return (error * weight + (error > 0 ? 8 : -8)) / 16; }

namespace Diffusion {

// The row loop adds up to twenty shares per pixel, so shares and the clamping
// of their sums are looked up rather than computed.
inline constexpr int maxError = 255;
inline constexpr int maxShare = shareOf(maxError, 7);

struct Tables {
    // share[w][e + maxError] = shareOf(e, w)
    std::array<std::array<std::int8_t, 2 * maxError + 1>, 8> share{};
    // clamped[v + maxShare] = v clamped to 0..255
    std::array<std::uint8_t, 256 + 2 * maxShare> clamped{};
};

inline constexpr Tables tables = [] {
    Tables t;
    for (int w = 0; w < 8; ++w)
        for (int e = -maxError; e <= maxError; ++e)
            t.share[w][e + maxError] = static_cast<std::int8_t>(shareOf(e, w));
    for (int v = -maxShare; v < 256 + maxShare; ++v)
        t.clamped[v + maxShare] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    return t;
}();

}  // namespace Diffusion

// target + shareOf(error, weight), clamped to 0..255; error in -255..255.
constexpr std::uint8_t addShare(std::uint8_t target, int error, int weight) {
    using namespace Diffusion;
    return tables.clamped[target + tables.share[weight][error + maxError] + maxShare];
}

inline void diffuseRgbError(const PixelError& e, Color& entry, int weight) {
    entry.blue = addShare(entry.blue, e.blue, weight);
    entry.green = addShare(entry.green, e.green, weight);
    entry.red = addShare(entry.red, e.red, weight);
}

inline void diffuseColorError(const PixelError& e, Color& entry, int weight) {
    diffuseRgbError(e, entry, weight);
    entry.alpha = addShare(entry.alpha, e.mask, weight);
}

// Calls spread(colour entry, opacity, weight) for the four neighbours.
template <class Spread>
[[gnu::always_inline]] inline void forEachNeighbour(const RowBuffers& rows, std::uint32_t x, Spread spread) {
    spread(rows.colors[x + 1], rows.alpha[x + 1], 7);
    if (x > 0) spread(rows.nextColors[x - 1], rows.nextAlpha[x - 1], 3);
    spread(rows.nextColors[x], rows.nextAlpha[x], 5);
    spread(rows.nextColors[x + 1], rows.nextAlpha[x + 1], 1);
}

// Spreads the error of pixel x of the row being encoded. Each byte receives
// one share, so colours and opacities may be spread one after the other. Most
// visible pixels are opaque and most images have no mask: a zero opacity or
// mask error changes nothing and is skipped.
template <DiffusedChannels channels>
[[gnu::always_inline]] inline void diffuseError(const RowBuffers& rows, std::uint32_t x, const PixelError& e) {
    const auto spreadRgb = [&e](Color& entry, std::uint8_t&, int weight) { diffuseRgbError(e, entry, weight); };
    if constexpr (channels == DiffusedChannels::rgb) forEachNeighbour(rows, x, spreadRgb);
    if constexpr (channels == DiffusedChannels::rgbAndMask) {
        if (e.mask != 0)
            forEachNeighbour(rows, x, [&e](Color& entry, std::uint8_t&, int weight) {
                diffuseColorError(e, entry, weight);
            });
        else
            forEachNeighbour(rows, x, spreadRgb);
    }
    if (e.opacity != 0)
        forEachNeighbour(rows, x, [&e](Color&, std::uint8_t& opacity, int weight) {
            opacity = addShare(opacity, e.opacity, weight);
        });
}

}  // namespace RLE
