#pragma once

// Run lengths over the opacity bytes of 4-byte pixels (the fourth byte of
// each), sixteen pixels at a time with SSE2 where the target has it and one
// at a time everywhere else. A rule says where a run stops:
//
//   static bool stops(std::uint8_t opacity);
//   static unsigned stopBits(__m128i opacities);  // SSE2: bit i set where
//                                                 // opacity i stops the run

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/Hints.h"

namespace RLE::OpacityScan {

#if defined(__SSE2__)
// The opacities of the 16 pixels at p, in byte order.
inline __m128i opacities16(const std::uint8_t* p) {
    const auto shifted = [p](int i) {
        return _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), 24);
    };
    return _mm_packus_epi16(_mm_packs_epi32(shifted(0), shifted(1)), _mm_packs_epi32(shifted(2), shifted(3)));
}

inline unsigned bitsWhere(__m128i mask) { return static_cast<unsigned>(_mm_movemask_epi8(mask)); }
#endif

// The number of pixels from x on, before end, that do not stop the run.
template <class Rule>
[[gnu::always_inline]] inline std::uint32_t runLength(const std::uint8_t* pixels, std::uint32_t x, std::uint32_t end) {
    std::uint32_t i = x;
#if defined(__SSE2__)
    for (; i + 16 <= end; i += 16)
        if (const unsigned stop = Rule::stopBits(opacities16(pixels + std::size_t{i} * 4)))
            return i + platform::countTrailingZeros(stop) - x;
#endif
    while (i < end && !Rule::stops(pixels[std::size_t{i} * 4 + 3])) ++i;
    return i - x;
}

// Transparent pixels: a run stops at the first visible one.
struct Transparent {
    static bool stops(std::uint8_t a) { return a != 0; }
#if defined(__SSE2__)
    static unsigned stopBits(__m128i a) { return ~bitsWhere(_mm_cmpeq_epi8(a, _mm_setzero_si128())) & 0xFFFF; }
#endif
};

// Visible pixels of any opacity (store types 1, 3, 6).
struct Visible {
    static bool stops(std::uint8_t a) { return a == 0; }
#if defined(__SSE2__)
    static unsigned stopBits(__m128i a) { return bitsWhere(_mm_cmpeq_epi8(a, _mm_setzero_si128())); }
#endif
};

// Visible pixels at or above a threshold, or below it (store types 7, 8, 9).
template <std::uint8_t threshold>
struct AtLeast {
    static bool stops(std::uint8_t a) { return a < threshold; }
#if defined(__SSE2__)
    static unsigned stopBits(__m128i a) {
        // a < threshold exactly where max(a, threshold) differs from a.
        return ~bitsWhere(_mm_cmpeq_epi8(_mm_max_epu8(a, _mm_set1_epi8(static_cast<char>(threshold))), a)) & 0xFFFF;
    }
#endif
};

template <std::uint8_t threshold>
struct Below {
    static bool stops(std::uint8_t a) { return a == 0 || a >= threshold; }
#if defined(__SSE2__)
    static unsigned stopBits(__m128i a) {
        return bitsWhere(_mm_cmpeq_epi8(a, _mm_setzero_si128())) | (AtLeast<threshold>::stopBits(a) ^ 0xFFFF);
    }
#endif
};

}  // namespace RLE::OpacityScan
