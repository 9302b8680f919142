#include "PngRows.h"

#include <libdeflate.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace cli {

namespace {

constexpr std::size_t signatureSize = 8;
constexpr std::uint64_t maxExpansion = 1032;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The image data: the payloads of the consecutive IDAT chunks, each with a
// good checksum; nothing if there are none or a checksum fails.
std::optional<std::vector<std::uint8_t>> imageData(std::span<const std::uint8_t> png) {
    std::vector<std::uint8_t> data;
    bool inData = false;
    for (std::size_t at = signatureSize; png.size() >= at && png.size() - at >= 12;) {
        const std::uint64_t length = bigEndian32(&png[at]);
        if (length > png.size() - at - 12) return std::nullopt;
        const std::uint8_t* type = &png[at + 4];
        const bool isData = std::memcmp(type, "IDAT", 4) == 0;
        if (!isData && inData) return data;
        if (isData) {
            const auto whole = static_cast<std::size_t>(length) + 4;
            if (libdeflate_crc32(0, type, whole) != bigEndian32(type + whole)) return std::nullopt;
            data.insert(data.end(), type + 4, type + whole);
            inData = true;
        }
        at += static_cast<std::size_t>(length) + 12;
    }
    return std::nullopt;  // no IDAT, or no chunk after it
}

// The Paeth predictor without branches, so that rows of it pipeline.
int paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int notA = pa > pb || pa > pc;
    const int bOverC = pb <= pc;
    return notA ? (bOverC ? b : c) : a;
}

// Undoes one row's filter into out, given the unfiltered row above (zeros
// for the first); false for an unknown filter type. out may lie up to a row
// before in, each byte written after the byte of in it overwrites has been
// read. The first pixel has no
// left neighbour, which counts as 0. Pixel size a template argument, so the
// loops step by a constant.
template <std::size_t pixelBytes>
bool unfilter(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* above, std::uint8_t* out,
              std::size_t bytes) {
    const std::size_t first = std::min(pixelBytes, bytes);
    switch (filter) {
    case 0: std::memmove(out, in, bytes); return true;
    case 1:
        std::memmove(out, in, first);
        for (std::size_t i = first; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(in[i] + out[i - pixelBytes]);
        return true;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(in[i] + above[i] / 2);
        for (std::size_t i = first; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + (out[i - pixelBytes] + above[i]) / 2);
        return true;
    case 4:
        for (std::size_t i = 0; i < first; ++i) out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
        for (std::size_t i = first; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + paeth(out[i - pixelBytes], above[i], above[i - pixelBytes]));
        return true;
    default: return false;
    }
}

#if defined(__SSE2__)
// Four-byte pixels a pixel at a time, each byte in a 16-bit lane: the Sub,
// Average and Paeth filters depend on the pixel to the left, so bytes cannot
// go faster than pixels, but a pixel costs little more than a byte.
__m128i load4(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}
void store4(std::uint8_t* p, __m128i v) {
    const std::int32_t packed = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_and_si128(v, _mm_set1_epi16(0xFF)), v));
    std::memcpy(p, &packed, 4);
}
__m128i abs16(__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(_mm_setzero_si128(), v)); }

bool unfilterPixels(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* above, std::uint8_t* out,
                    std::size_t bytes) {
    if (filter != 1 && filter != 3 && filter != 4) return unfilter<4>(filter, in, above, out, bytes);
    __m128i left = _mm_setzero_si128(), corner = _mm_setzero_si128();
    for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
        const __m128i up = load4(above + i), raw = load4(in + i);
        __m128i predicted;
        if (filter == 1) {
            predicted = left;
        } else if (filter == 3) {
            predicted = _mm_srli_epi16(_mm_add_epi16(left, up), 1);
        } else {
            const __m128i pa = abs16(_mm_sub_epi16(up, corner)), pb = abs16(_mm_sub_epi16(left, corner));
            const __m128i pc = abs16(_mm_sub_epi16(_mm_add_epi16(left, up), _mm_add_epi16(corner, corner)));
            const __m128i notA = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
            const __m128i cOverB = _mm_cmpgt_epi16(pb, pc);
            const __m128i bOrC = _mm_or_si128(_mm_andnot_si128(cOverB, up), _mm_and_si128(cOverB, corner));
            predicted = _mm_or_si128(_mm_andnot_si128(notA, left), _mm_and_si128(notA, bOrC));
        }
        left = _mm_and_si128(_mm_add_epi16(raw, predicted), _mm_set1_epi16(0xFF));
        corner = up;
        store4(out + i, left);
    }
    return true;
}
#endif

bool unfilterRow(std::size_t pixelBytes, std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* above,
                 std::uint8_t* out, std::size_t bytes) {
    switch (pixelBytes) {
#if defined(__SSE2__)
    case 4: return unfilterPixels(filter, in, above, out, bytes);
#else
    case 4: return unfilter<4>(filter, in, above, out, bytes);
#endif
    case 3: return unfilter<3>(filter, in, above, out, bytes);
    default: return unfilter<1>(filter, in, above, out, bytes);
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodePlainPng(std::span<const std::uint8_t> png, std::uint32_t width,
                                                        std::uint32_t height, PlainPng kind) {
    const std::size_t pixelBytes = kind == PlainPng::Rgba ? 4 : kind == PlainPng::Rgb ? 3 : 1;
    const std::uint64_t rowBytes = std::uint64_t{width} * pixelBytes;
    const std::uint64_t filtered = (rowBytes + 1) * height;
    std::optional<std::vector<std::uint8_t>> data = imageData(png);
    if (!data || filtered == 0 || filtered > maxExpansion * data->size()) return std::nullopt;
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return std::nullopt;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(filtered));
    std::size_t produced = 0;
    if (libdeflate_zlib_decompress(inflater.get(), data->data(), data->size(), rows.data(), rows.size(), &produced) !=
            LIBDEFLATE_SUCCESS ||
        produced != rows.size())
        return std::nullopt;
    data.reset();
    const std::size_t row = static_cast<std::size_t>(rowBytes);
    const std::vector<std::uint8_t> zeros(row, 0);
    if (kind != PlainPng::Rgb) {
        // In place: row y goes y + 1 bytes before where it came, over bytes
        // already read, below the unfiltered row above it.
        for (std::uint32_t y = 0; y < height; ++y) {
            std::uint8_t* target = rows.data() + std::size_t{y} * row;
            const std::uint8_t* in = target + y + 1;
            if (!unfilterRow(pixelBytes, in[-1], in, y == 0 ? zeros.data() : target - row, target, row))
                return std::nullopt;
        }
        rows.resize(std::size_t{height} * row);
        return rows;
    }
    std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
    // Rgb rows are unfiltered into two rows of their own, then widened.
    std::vector<std::uint8_t> rgb(2 * row);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = rows.data() + std::size_t{y} * (row + 1);
        std::uint8_t* target = rgb.data() + (y % 2) * row;
        const std::uint8_t* above = y == 0 ? zeros.data() : rgb.data() + ((y + 1) % 2) * row;
        if (!unfilterRow(pixelBytes, in[0], in + 1, above, target, row)) return std::nullopt;
        std::uint8_t* rgba = out.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::memcpy(rgba + std::size_t{x} * 4, target + std::size_t{x} * 3, 3);
            rgba[std::size_t{x} * 4 + 3] = 255;
        }
    }
    return out;
}

}  // namespace cli
