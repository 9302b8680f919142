/*
 * Unpacks an image view row by row into one packed colour array and, if the view has a mask, a
 * packed mask plane. showAs() then rewrites the colours in place, and view() lends pointers into
 * both arrays, so its result must not outlive the object.
 */
#include "quantize/PixelPlanes.h"

#include <algorithm>
#include <cstring>

#include "image/IndexedRow.h"

namespace RLE {

PixelPlanes::PixelPlanes(const ImageView& image)
    : width(image.width), height(image.height), pixels(std::size_t{image.width} * image.height) {
    for (std::uint32_t y = 0; y < height; ++y) {
        // The offset is signed because a negative stride steps backwards through memory.
        const std::uint8_t* row = image.pixels + static_cast<std::ptrdiff_t>(y) * image.stride;
        Color* out = pixels.data() + std::size_t{y} * width;
        switch (image.format) {
        // A straight copy works only while Color's bytes lie in memory as blue, green, red, alpha.
        case ViewFormat::Bgra8: std::memcpy(out, row, std::size_t{width} * 4); break;
        case ViewFormat::Rgba8:
            for (std::uint32_t x = 0; x < width; ++x) {
                const std::uint8_t* p = row + std::size_t{x} * 4;
                out[x] = Color(p[3], p[0], p[1], p[2]);
            }
            break;
        case ViewFormat::Indexed8:
        case ViewFormat::IndexedAlpha8: {
            const IndexedRow indexed(image, y);
            for (std::uint32_t x = 0; x < width; ++x) out[x] = indexed.color(x);
            break;
        }
        }
    }
    if (!image.mask) return;
    mask.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        std::memcpy(mask.data() + std::size_t{y} * width, image.mask + static_cast<std::ptrdiff_t>(y) * image.maskStride,
                    width);
}

void PixelPlanes::showAs(const ShownOpacities& shown) {
    constexpr int background = 128;
    for (Color& c : pixels) {
        const int a = c.alpha, s = shown[c.alpha];
        if (s == a) continue;
        const auto channel = [&](int v) {
            // Returning here also keeps the division below from dividing by zero.
            if (s == 0) return 0;
            // For v = 200, a = 100, s = 120: 20000 + 128 * 20 = 22560, and (22560 + 60) / 120
            // gives 188. When s is below a the sum can go negative, hence the floor at 0.
            const int scaled = std::max(v * a + background * (s - a), 0);
            return std::min((scaled + s / 2) / s, 255);
        };
        c = Color(static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(channel(c.red)),
                  static_cast<std::uint8_t>(channel(c.green)), static_cast<std::uint8_t>(channel(c.blue)));
    }
}

PixelView PixelPlanes::view() const {
    return {width, height, pixels.data(), width, mask.empty() ? nullptr : mask.data(), width};
}

}  // namespace RLE
