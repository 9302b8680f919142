#pragma once

// Palette entries in blocks of four, channel by channel, so that distances to
// four entries take one SSE2 operation per step where the target has it (and
// four scalar ones everywhere else, with the same results: each distance is
// the same sum in the same order, and ties go to the lowest index either way).
// A block that is not full repeats a far-away filler that is never nearest
// and never listed.

#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace RLE {

struct CandidateBlock {
    static constexpr int lanes = 4;
    static constexpr float fillerChannel = 16384.0f;  // farther than any colour can be

    float red[lanes];
    float green[lanes];
    float blue[lanes];
    std::uint32_t index[lanes];
};

// The index of the candidate nearest to (red, green, blue) by squared
// distance among count > 0 blocks, the lowest index on ties.
inline std::uint32_t closestCandidate(const CandidateBlock* blocks, std::uint32_t count, float red, float green,
                                      float blue) {
#if defined(__SSE2__)
    const __m128 r = _mm_set1_ps(red), g = _mm_set1_ps(green), b = _mm_set1_ps(blue);
    __m128 best = _mm_set1_ps(std::numeric_limits<float>::infinity());
    __m128i bestIndex = _mm_setzero_si128();
    for (const CandidateBlock* block = blocks; block != blocks + count; ++block) {
        const __m128 dr = _mm_sub_ps(_mm_loadu_ps(block->red), r);
        const __m128 dg = _mm_sub_ps(_mm_loadu_ps(block->green), g);
        const __m128 db = _mm_sub_ps(_mm_loadu_ps(block->blue), b);
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
        const __m128 closer = _mm_cmplt_ps(d, best);
        best = _mm_min_ps(d, best);
        const __m128i ci = _mm_castps_si128(closer);
        bestIndex = _mm_or_si128(_mm_and_si128(ci, _mm_loadu_si128(reinterpret_cast<const __m128i*>(block->index))),
                                 _mm_andnot_si128(ci, bestIndex));
    }
    // The smallest distance in every lane, then the lowest index among the
    // lanes that hold it (indices are below 2^15, so 16-bit minima do).
    __m128 least = _mm_min_ps(best, _mm_shuffle_ps(best, best, _MM_SHUFFLE(1, 0, 3, 2)));
    least = _mm_min_ps(least, _mm_shuffle_ps(least, least, _MM_SHUFFLE(2, 3, 0, 1)));
    const __m128i holds = _mm_castps_si128(_mm_cmpeq_ps(best, least));
    __m128i lowest = _mm_or_si128(_mm_and_si128(holds, bestIndex), _mm_andnot_si128(holds, _mm_set1_epi32(0x7FFF)));
    lowest = _mm_min_epi16(lowest, _mm_shuffle_epi32(lowest, _MM_SHUFFLE(1, 0, 3, 2)));
    lowest = _mm_min_epi16(lowest, _mm_shuffle_epi32(lowest, _MM_SHUFFLE(2, 3, 0, 1)));
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(lowest)) & 0xFFFF;
#else
    float distance[CandidateBlock::lanes];
    std::uint32_t index[CandidateBlock::lanes];
    for (int lane = 0; lane < CandidateBlock::lanes; ++lane) {
        distance[lane] = std::numeric_limits<float>::infinity();
        index[lane] = 0;
    }
    for (const CandidateBlock* block = blocks; block != blocks + count; ++block)
        for (int lane = 0; lane < CandidateBlock::lanes; ++lane) {
            const float dr = block->red[lane] - red, dg = block->green[lane] - green, db = block->blue[lane] - blue;
            const float d = dr * dr + dg * dg + db * db;
            if (d < distance[lane]) {
                distance[lane] = d;
                index[lane] = block->index[lane];
            }
        }
    std::uint32_t chosen = index[0];
    float chosenDistance = distance[0];
    for (int lane = 1; lane < CandidateBlock::lanes; ++lane)
        if (distance[lane] < chosenDistance || (distance[lane] == chosenDistance && index[lane] < chosen)) {
            chosen = index[lane];
            chosenDistance = distance[lane];
        }
    return chosen;
#endif
}

// For each candidate of the blocks, the squared distance from the axis-aligned
// cube [low, low + side]^3 to it (nearest, 0 inside) into nearest[], and the
// smallest over all candidates of the squared distance from the cube's
// farthest point to it, returned.
inline float cubeDistances(const CandidateBlock* blocks, std::uint32_t count, const float low[3], float side,
                           float* nearest) {
    float bounds[CandidateBlock::lanes];
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps();
    const __m128 signBits = _mm_set1_ps(-0.0f);
    const __m128 lows[3] = {_mm_set1_ps(low[0]), _mm_set1_ps(low[1]), _mm_set1_ps(low[2])};
    const __m128 highs[3] = {_mm_set1_ps(low[0] + side), _mm_set1_ps(low[1] + side), _mm_set1_ps(low[2] + side)};
    __m128 bounds4 = _mm_set1_ps(std::numeric_limits<float>::infinity());
    for (std::uint32_t i = 0; i < count; ++i) {
        const float* channels[3] = {blocks[i].red, blocks[i].green, blocks[i].blue};
        __m128 near = zero, far = zero;
        for (int k = 0; k < 3; ++k) {
            const __m128 v = _mm_loadu_ps(channels[k]);
            const __m128 below = _mm_sub_ps(lows[k], v), above = _mm_sub_ps(v, highs[k]);
            const __m128 outside = _mm_max_ps(_mm_max_ps(below, above), zero);
            const __m128 farthest = _mm_max_ps(_mm_andnot_ps(signBits, below), _mm_andnot_ps(signBits, above));
            near = _mm_add_ps(near, _mm_mul_ps(outside, outside));
            far = _mm_add_ps(far, _mm_mul_ps(farthest, farthest));
        }
        _mm_storeu_ps(nearest + i * CandidateBlock::lanes, near);
        bounds4 = _mm_min_ps(bounds4, far);
    }
    _mm_storeu_ps(bounds, bounds4);
#else
    for (float& b : bounds) b = std::numeric_limits<float>::infinity();
    for (std::uint32_t i = 0; i < count; ++i) {
        const float* channels[3] = {blocks[i].red, blocks[i].green, blocks[i].blue};
        for (int lane = 0; lane < CandidateBlock::lanes; ++lane) {
            float near = 0, far = 0;
            for (int k = 0; k < 3; ++k) {
                const float v = channels[k][lane];
                const float below = low[k] - v, above = v - (low[k] + side);
                const float outside = below > above ? (below > 0 ? below : 0) : (above > 0 ? above : 0);
                const float farthest = (below < 0 ? -below : below) > (above < 0 ? -above : above)
                                           ? (below < 0 ? -below : below)
                                           : (above < 0 ? -above : above);
                near += outside * outside;
                far += farthest * farthest;
            }
            nearest[i * CandidateBlock::lanes + lane] = near;
            if (far < bounds[lane]) bounds[lane] = far;
        }
    }
#endif
    float bound = bounds[0];
    for (int lane = 1; lane < CandidateBlock::lanes; ++lane) bound = bounds[lane] < bound ? bounds[lane] : bound;
    return bound;
}

}  // namespace RLE
