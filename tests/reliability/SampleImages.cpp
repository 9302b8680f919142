/*
 * Builds repeatable test images and lists the writer settings to save them with. One small
 * generator, started from the seed, supplies colour, opacity and mask in a fixed order of draws,
 * so adding or moving a draw changes the pixels after it. A test writes the image once for each
 * listed setting and uses the text form of the setting to label failures.
 */
#include "SampleImages.h"

namespace vtest {

std::unique_ptr<RLE::Bitmap> sampleImage(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                                         bool withMask) {
    const std::size_t pixels = std::size_t{width} * height;
    RLE::auto_array<unsigned char> data(new unsigned char[pixels * 4]);
    RLE::auto_array<unsigned char> mask(new unsigned char[pixels + 1]);
    std::uint32_t state = seed * 2654435761u + 1;
    // Hands out the upper 16 bits, since the low bits of a generator that wraps at a power of two
    // repeat after few steps.
    const auto next = [&state] {
        state = state * 1103515245u + 12345u;
        return state >> 16;
    };
    constexpr std::uint8_t opacities[] = {0, 0, 0, 255, 255, 255, 200, 131, 100, 60, 17, 3};
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t colour = next() % 48;
        data.get()[4 * i] = static_cast<std::uint8_t>(colour * 5);
        data.get()[4 * i + 1] = static_cast<std::uint8_t>(255 - colour * 3);
        // The cast keeps the square modulo 256: colour 47 gives 2209, stored as 161.
        data.get()[4 * i + 2] = static_cast<std::uint8_t>(colour * colour);
        // Runs of equal opacity, so that rows hold runs of every length.
        if (i % 7 == 0 || next() % 5 == 0) state ^= next() % 12 << 4;
        data.get()[4 * i + 3] = opacities[(state >> 4) % 12];
        // Draws 0, 1 or 2, which become the mask values 0, 127 and 254.
        mask.get()[i] = static_cast<std::uint8_t>(next() % 3 * 127);
    }
    const auto stride = static_cast<std::int32_t>(width * 4);
    if (!withMask)
        return std::make_unique<RLE::Bitmap>(width, height, RLE::PixelFormat::Argb32Bpp, std::move(data), stride, "");
    return std::make_unique<RLE::Bitmap>(width, height, RLE::PixelFormat::Argb32Bpp, std::move(data), stride,
                                         std::move(mask), static_cast<std::int32_t>(width), "");
}

std::vector<WriteOptions> everyStoreType() {
    return {
        {1, false, false, 32}, {1, true, true, 16}, {3, false, false, 32}, {3, true, false, 32},
        {6, false, false, 32}, {7, false, false, 32}, {7, true, false, 32}, {8, false, false, 32},
        {8, true, false, 32},  {9, false, false, 16}, {9, false, true, 32}, {9, true, true, 32},
    };
}

// For example, {9, true, true, 32} becomes "type 9 dithered octree depth 32".
std::string describe(const WriteOptions& o) {
    return "type " + std::to_string(o.type) + (o.dithering ? " dithered" : "") +
           (o.quantization ? " octree" : "") + " depth " + std::to_string(o.paletteDepth);
}

}  // namespace vtest
