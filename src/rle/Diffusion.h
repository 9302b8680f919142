#pragma once

// Error diffusion for the writer. After a pixel is written, the difference
// between its row-buffer values and what the file reproduces for it is spread
// over the four neighbours not yet encoded, with the weights 7 (right), 3
// (below left), 5 (below) and 1 (below right) in sixteenths.
//
// The right-hand share is added at once, since the next pixel's opacity
// decides where its run ends; the row loop carries that pixel on in registers
// rather than through the buffers, as each pixel would otherwise wait for the
// stores of the one before it. The shares for the row below are added later,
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
#include "platform/Hints.h"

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

// A colour's four bytes as one number, and back.
inline std::uint32_t bytesOf(Color c) { return platform::bitCast<std::uint32_t>(c); }
inline Color colorOf(std::uint32_t bytes) { return platform::bitCast<Color>(bytes); }

// Pixel x of the row being encoded as the buffers hold it, with the shares it
// has received: its colour entry (mask value in the alpha byte) and opacity.
// The colour is held as the one number its four bytes make: taken apart into
// bytes, the compiler would put it together again for every pixel.
struct BufferedPixel {
    BufferedPixel(Color c, std::uint8_t opacity) : bytes(bytesOf(c)), opacity(opacity) {}
    Color color() const { return colorOf(bytes); }

    std::uint32_t bytes;
    std::uint8_t opacity;
};

inline BufferedPixel pixelAt(const RowBuffers& rows, std::uint32_t x) { return {rows.colors[x], rows.alpha[x]}; }

inline void storePixel(const RowBuffers& rows, std::uint32_t x, BufferedPixel p) {
    rows.colors[x] = p.color();
    rows.alpha[x] = p.opacity;
}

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

// e * w / 16 rounded half away from zero; each share comes from the full
// error. Shifted rather than divided: for e < 0 the quotient rounded towards
// zero is (e * w - 8 + 15) >> 4, for e >= 0 it is (e * w + 8) >> 4.
constexpr int shareOf(int error, int weight) { return (error * weight + (error < 0 ? 7 : 8)) >> 4; }

static_assert([] {
    for (int weight : {1, 3, 5, 7})
        for (int error = -255; error <= 255; ++error)
            if (shareOf(error, weight) != (error * weight + (error > 0 ? 8 : -8)) / 16) return false;
    return true;
}());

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

namespace Diffusion {

#if defined(__SSE2__)
// shareOf for eight errors (|e| * weight stays far within 16 bits).
inline __m128i shares(__m128i e, short weight) {
    const __m128i rounding = _mm_add_epi16(_mm_set1_epi16(8), _mm_srai_epi16(e, 15));
    return _mm_srai_epi16(_mm_add_epi16(_mm_mullo_epi16(e, _mm_set1_epi16(weight)), rounding), 4);
}

// The four bytes of a colour entry in 16-bit lanes, in memory order.
inline __m128i lanesOf(std::uint32_t bytes) {
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bytes)), _mm_setzero_si128());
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

// The colour error of pixel x kept for the row below, and `right` given its
// share: all four channels at once where SSE2 is there (the mask error of a
// store type that does not reproduce masks is 0).
template <DiffusedChannels channels>
[[gnu::always_inline]] inline std::uint32_t diffuseColor(const RowBuffers& rows, std::uint32_t x, std::uint32_t cBytes,
                                                         std::uint32_t shownBytes, std::uint32_t rightBytes) {
    std::int16_t* kept = rows.colorErrors + (std::size_t{x} + 1) * 4;
#if defined(__SSE2__)
    const __m128i e = _mm_sub_epi16(lanesOf(cBytes), lanesOf(shownBytes));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(kept), e);
    const __m128i sum = _mm_add_epi16(lanesOf(rightBytes), shares(e, 7));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
#else
    const Color c = colorOf(cBytes), shown = colorOf(shownBytes);
    Color right = colorOf(rightBytes);
    const PixelError e{c.blue - shown.blue, c.green - shown.green, c.red - shown.red, c.alpha - shown.alpha, 0};
    // Most images have no mask: a zero mask error changes nothing.
    if (channels == DiffusedChannels::rgbAndMask && e.mask != 0)
        diffuseColorError(e, right, 7);
    else
        diffuseRgbError(e, right, 7);
    const std::int16_t errors[4] = {static_cast<std::int16_t>(e.blue), static_cast<std::int16_t>(e.green),
                                    static_cast<std::int16_t>(e.red), static_cast<std::int16_t>(e.mask)};
    std::memcpy(kept, errors, sizeof errors);
    return bytesOf(right);
#endif
}

}  // namespace Diffusion

// Spreads the error of pixel x of the row being encoded, p as the buffers
// held it and shown as the file reproduces it: returns `right`, pixel x + 1,
// with its share, and keeps the rest for applyBelow.
template <DiffusedChannels channels>
[[gnu::always_inline]] inline BufferedPixel diffuseError(const RowBuffers& rows, std::uint32_t x, BufferedPixel p,
                                                         BufferedPixel shown, BufferedPixel right) {
    if constexpr (channels != DiffusedChannels::none)
        right.bytes = Diffusion::diffuseColor<channels>(rows, x, p.bytes, shown.bytes, right.bytes);
    const int opacityError = p.opacity - shown.opacity;
    right.opacity = addShare(right.opacity, opacityError, 7);
    rows.opacityErrors[x + 1] = static_cast<std::int16_t>(opacityError);
    return right;
}

namespace Diffusion {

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
