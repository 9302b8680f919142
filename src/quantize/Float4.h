#pragma once

// Four floats handled together: one SSE2 register where the target has it,
// four scalars everywhere else, with the same results lane by lane (no fused
// operations on either side).

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace RLE {

struct Float4 {
#if defined(__SSE2__)
    __m128 v;

    static Float4 load(const float* p) { return {_mm_loadu_ps(p)}; }
    static Float4 all(float x) { return {_mm_set1_ps(x)}; }
    static Float4 of(float a, float b, float c, float d) { return {_mm_setr_ps(a, b, c, d)}; }
    void store(float* p) const { _mm_storeu_ps(p, v); }
    friend Float4 operator+(Float4 x, Float4 y) { return {_mm_add_ps(x.v, y.v)}; }
    friend Float4 operator-(Float4 x, Float4 y) { return {_mm_sub_ps(x.v, y.v)}; }
    friend Float4 operator*(Float4 x, Float4 y) { return {_mm_mul_ps(x.v, y.v)}; }
    // Each lane limited to [low, high].
    Float4 clamped(Float4 low, Float4 high) const { return {_mm_max_ps(_mm_min_ps(v, high.v), low.v)}; }
#else
    float v[4];

    static Float4 load(const float* p) { return {{p[0], p[1], p[2], p[3]}}; }
    static Float4 all(float x) { return {{x, x, x, x}}; }
    static Float4 of(float a, float b, float c, float d) { return {{a, b, c, d}}; }
    void store(float* p) const {
        for (int i = 0; i < 4; ++i) p[i] = v[i];
    }
    template <class Op>
    static Float4 lanes(Float4 x, Float4 y, Op op) {
        return {{op(x.v[0], y.v[0]), op(x.v[1], y.v[1]), op(x.v[2], y.v[2]), op(x.v[3], y.v[3])}};
    }
    friend Float4 operator+(Float4 x, Float4 y) { return lanes(x, y, [](float a, float b) { return a + b; }); }
    friend Float4 operator-(Float4 x, Float4 y) { return lanes(x, y, [](float a, float b) { return a - b; }); }
    friend Float4 operator*(Float4 x, Float4 y) { return lanes(x, y, [](float a, float b) { return a * b; }); }
    Float4 clamped(Float4 low, Float4 high) const {
        Float4 out;
        for (int i = 0; i < 4; ++i) out.v[i] = v[i] < low.v[i] ? low.v[i] : (v[i] > high.v[i] ? high.v[i] : v[i]);
        return out;
    }
#endif
};

}  // namespace RLE
