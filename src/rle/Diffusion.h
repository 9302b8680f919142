#pragma once

// Error diffusion for the writer. After a pixel is written, the difference
// between its row-buffer values and what the file reproduces for it is spread
// over the four neighbours not yet encoded, with the weights 7 (right), 3
// (below left), 5 (below) and 1 (below right) in sixteenths.
//
// The right-hand share is added at once, since the next pixel's opacity
// decides where its run ends. The shares for the row below are added later,
// a stretch of the row at a time, eight bytes at once where SSE2 is there:
// each entry below still receives its three shares one after the other, each
// sum clamped, in the order the pixels above were written (below right from
// the left neighbour, below from the pixel above, below left from the right
// neighbour), so the bytes come out as if each pixel had spread its own.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "image/Color.h"

namespace RLE {

// The writer's two buffered rows. Each buffer has `rowPadding` entries
// beyond the row's width, which only receive shares falling right of the
// last pixel. The alpha byte of a colour entry holds the pixel's mask value;
// its opacity lives in the separate opacity buffers. The errors of the
// pixels written in the row, kept for the row below, start one pixel before
// the row (error index x + 1 for pixel x) and are 0 for every pixel not
// written: four per pixel for its colour entry, one for its opacity.
struct RowBuffers {
    Color* colors;
    std::uint8_t* alpha;
    Color* nextColors;
    std::uint8_t* nextAlpha;
    std::int16_t* colorErrors;
    std::int16_t* opacityErrors;
};

// Entries of the row and opacity buffers beyond the width, and pixels of
// the error buffers beyond width + 1, so that the row below is updated eight
// entries at a time.
inline constexpr std::size_t rowPadding = 8;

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

// target + shareOf(error, weight), clamped to 0..255. Computed rather than
// looked up: the right-hand share lies on the path from one pixel's colour to
// the next pixel's, where two dependent table reads cost more.
[[gnu::always_inline]] constexpr std::uint8_t addShare(std::uint8_t target, int error, int weight) {
    return static_cast<std::uint8_t>(std::clamp(target + shareOf(error, weight), 0, 255));
}

[[gnu::always_inline]] inline void diffuseRgbError(const PixelError& e, Color& entry, int weight) {
    entry.blue = addShare(entry.blue, e.blue, weight);
    entry.green = addShare(entry.green, e.green, weight);
    entry.red = addShare(entry.red, e.red, weight);
}

[[gnu::always_inline]] inline void diffuseColorError(const PixelError& e, Color& entry, int weight) {
    diffuseRgbError(e, entry, weight);
    entry.alpha = addShare(entry.alpha, e.mask, weight);
}

// Spreads the error of pixel x of the row being encoded: the right-hand
// share now, the rest kept for applyBelow. Most visible pixels are opaque and
// most images have no mask: a zero opacity or mask error changes nothing.
template <DiffusedChannels channels>
[[gnu::always_inline]] inline void diffuseError(const RowBuffers& rows, std::uint32_t x, const PixelError& e) {
    if constexpr (channels == DiffusedChannels::rgbAndMask) {
        if (e.mask != 0)
            diffuseColorError(e, rows.colors[x + 1], 7);
        else
            diffuseRgbError(e, rows.colors[x + 1], 7);
    }
    if constexpr (channels == DiffusedChannels::rgb) diffuseRgbError(e, rows.colors[x + 1], 7);
    if constexpr (channels != DiffusedChannels::none) {
        const std::int16_t kept[4] = {static_cast<std::int16_t>(e.blue), static_cast<std::int16_t>(e.green),
                                      static_cast<std::int16_t>(e.red),
                                      static_cast<std::int16_t>(channels == DiffusedChannels::rgbAndMask ? e.mask : 0)};
        std::memcpy(rows.colorErrors + (std::size_t{x} + 1) * 4, kept, sizeof kept);
    }
    if (e.opacity != 0) {
        rows.alpha[x + 1] = addShare(rows.alpha[x + 1], e.opacity, 7);
        rows.opacityErrors[x + 1] = static_cast<std::int16_t>(e.opacity);
    }
}

namespace Diffusion {

#if defined(__SSE2__)
// shareOf for eight errors: the share of |e| rounded half up, given e's sign.
inline __m128i shares(__m128i e, short weight) {
    const __m128i sign = _mm_srai_epi16(e, 15);
    const __m128i magnitude = _mm_sub_epi16(_mm_xor_si128(e, sign), sign);
    const __m128i share =
        _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(magnitude, _mm_set1_epi16(weight)), _mm_set1_epi16(8)), 4);
    return _mm_sub_epi16(_mm_xor_si128(share, sign), sign);
}

// Eight bytes at p, each given its three shares in turn from the errors at
// e - step (weight 1), e (5) and e + step (3), clamped after each.
inline void addThreeShares(std::uint8_t* p, const std::int16_t* e, std::size_t step) {
    const auto load = [](const std::int16_t* q) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q)); };
    __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
    const auto add = [&v](__m128i share) {
        v = _mm_min_epi16(_mm_max_epi16(_mm_add_epi16(v, share), _mm_setzero_si128()), _mm_set1_epi16(255));
    };
    add(shares(load(e - step), 1));
    add(shares(load(e), 5));
    add(shares(load(e + step), 3));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_packus_epi16(v, v));
}
#endif

// The bytes from first to last (exclusive), `step` bytes per entry, given
// their shares from the errors kept for them; those errors are then cleared.
inline void applyShares(std::uint8_t* bytes, std::int16_t* errors, std::size_t step, std::size_t first,
                        std::size_t last) {
    // errors[i + step] is the error of the pixel above byte i.
    std::size_t i = first;
#if defined(__SSE2__)
    for (; i < last; i += 8) addThreeShares(bytes + i, errors + step + i, step);
#else
    for (; i < last; ++i) {
        const std::int16_t* e = errors + step + i;
        bytes[i] = addShare(addShare(addShare(bytes[i], e[-static_cast<std::ptrdiff_t>(step)], 1), e[0], 5),
                            e[step], 3);
    }
#endif
    std::fill(errors + first, errors + i + 2 * step, std::int16_t{0});
}

}  // namespace Diffusion

// Gives the entries first to last (exclusive) of the row below their shares
// of the errors of the pixels written above them. Every pixel written since
// the last call must lie within first - 1 .. last, and the entries must not
// have received shares from them yet.
template <DiffusedChannels channels>
inline void applyBelow(const RowBuffers& rows, std::uint32_t first, std::uint32_t last) {
    if constexpr (channels != DiffusedChannels::none)
        Diffusion::applyShares(reinterpret_cast<std::uint8_t*>(rows.nextColors), rows.colorErrors, 4,
                               std::size_t{first} * 4, std::size_t{last} * 4);
    Diffusion::applyShares(rows.nextAlpha, rows.opacityErrors, 1, first, last);
}

}  // namespace RLE
