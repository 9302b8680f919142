/*
 * Measures how much each pixel of a row differs from its left and upper neighbours: per channel
 * the two absolute differences are added, and the largest sum counts. With SSE2 the middle of the
 * row goes four pixels at a time, while the first pixel and the leftovers go through
 * localContrast.
 */
#include "quantize/LocalContrast.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace RLE {

namespace {

#if defined(__SSE2__)
// Four pixels' neighbours: where a neighbour is transparent, the pixel itself.
__m128i visibleOr(__m128i neighbours, __m128i pixels) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    // A transparent neighbour then differs by 0, so its unseen colour adds no contrast.
    const __m128i transparent = _mm_cmpeq_epi32(_mm_and_si128(neighbours, alpha), _mm_setzero_si128());
    return _mm_or_si128(_mm_and_si128(transparent, pixels), _mm_andnot_si128(transparent, neighbours));
}

// Saturating subtraction gives 0 one way round and the difference the other: 10 and 250 give 0 |
// 240.
__m128i absoluteDifference(__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); }

// Four pixels x .. x + 3 with x >= 1.
void fourContrasts(const Color* row, const Color* above, std::uint32_t x, std::uint16_t* out) {
    const __m128i colour = _mm_set1_epi32(0x00FFFFFF);
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const __m128i left = visibleOr(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 1)), pixels);
    const __m128i up = visibleOr(_mm_loadu_si128(reinterpret_cast<const __m128i*>(above + x)), pixels);
    const __m128i toLeft = _mm_and_si128(absoluteDifference(pixels, left), colour);
    const __m128i toUp = _mm_and_si128(absoluteDifference(pixels, up), colour);
    // Widened to 16 bits because two differences can add up to 510.
    const __m128i zero = _mm_setzero_si128();
    // Pixels 0, 1 and 2, 3, a channel a 16-bit lane.
    __m128i low = _mm_add_epi16(_mm_unpacklo_epi8(toLeft, zero), _mm_unpacklo_epi8(toUp, zero));
    __m128i high = _mm_add_epi16(_mm_unpackhi_epi8(toLeft, zero), _mm_unpackhi_epi8(toUp, zero));
    const auto largest = [](__m128i v) {
        // Swaps neighbours, then pairs: 3, 40, 7, 0 becomes 40, 40, 7, 7, then 40 throughout.
        v = _mm_max_epi16(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1));
        return _mm_max_epi16(v, _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0x4E), 0x4E));
    };
    low = largest(low);
    high = largest(high);
    out[0] = static_cast<std::uint16_t>(_mm_extract_epi16(low, 0));
    out[1] = static_cast<std::uint16_t>(_mm_extract_epi16(low, 4));
    out[2] = static_cast<std::uint16_t>(_mm_extract_epi16(high, 0));
    out[3] = static_cast<std::uint16_t>(_mm_extract_epi16(high, 4));
}
#endif

}  // namespace

void rowContrasts(const Color* row, const Color* above, std::uint32_t width, std::uint16_t* out) {
    std::uint32_t x = 0;
#if defined(__SSE2__)
    if (width > 0) {
        // Pixel 0 has no left neighbour, and fourContrasts would read before the row.
        out[0] = static_cast<std::uint16_t>(localContrast(row, above, 0));
        x = 1;
    }
    // At width 10 this takes pixels 1 to 4 and 5 to 8, leaving 9 to the last loop.
    for (; x + 4 <= width; x += 4) fourContrasts(row, above, x, out + x);
#endif
    for (; x < width; ++x) out[x] = static_cast<std::uint16_t>(localContrast(row, above, x));
}

}  // namespace RLE
