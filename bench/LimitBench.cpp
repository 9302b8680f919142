// The physical limit of decoding: writing (memset) or copying (memcpy) the
// decoded size of every image, allocated the way a decoder allocates it, and
// streaming it (stream) into one reused buffer from a small block in the
// cache, past the caches, as the decoder writes a large image.

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Cases.h"

namespace bench {

namespace {

// Writes n bytes to `to` from an 8 KiB block that stays in the L1 cache, with
// stores that bypass the caches where the machine has them.
void streamFromBlock(std::uint8_t* to, std::size_t n) {
    alignas(16) static std::uint8_t block[8192];
    while (n != 0) {
        const std::size_t part = std::min(n, sizeof block);
#if defined(__SSE2__)
        std::size_t at = 0;
        for (; at + 16 <= part; at += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(to + at),
                             _mm_load_si128(reinterpret_cast<const __m128i*>(block + at)));
        std::memcpy(to + at, block + at, part - at);
#else
        std::memcpy(to, block, part);
#endif
        to += part, n -= part;
    }
#if defined(__SSE2__)
    _mm_sfence();
#endif
}

const bool registered = [] {
    for (ImageSet set : allSets) {
        registerCase("limit", set, "memset", [](ImageSet s) {
            for (const Image& image : images(s)) {
                std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[image.rgba.size()]);
                std::memset(out.get(), 0, image.rgba.size());
                benchmark::DoNotOptimize(out.get());
            }
        });
        registerCase("limit", set, "memcpy", [](ImageSet s) {
            for (const Image& image : images(s)) {
                std::unique_ptr<std::uint8_t[]> out(new std::uint8_t[image.rgba.size()]);
                std::memcpy(out.get(), image.rgba.data(), image.rgba.size());
                benchmark::DoNotOptimize(out.get());
            }
        });
        registerCase("limit", set, "stream", [](ImageSet s) {
            static std::vector<std::uint8_t> out;
            for (const Image& image : images(s)) {
                if (out.size() < image.rgba.size()) out.resize(image.rgba.size());
                streamFromBlock(out.data(), image.rgba.size());
                benchmark::DoNotOptimize(out.data());
            }
        });
    }
    return true;
}();

}  // namespace

}  // namespace bench
