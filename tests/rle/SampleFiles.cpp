/*
 * Draws one picture from arithmetic on the coordinates and encodes it with RLE::Writer in several
 * store types and palette depths. picture() makes the bitmap and its mask; sampleFiles() gives it
 * to a separate writer for each file and collects the bytes under a name such as type9-palette16.
 * Nothing is random, so each call starts from the same picture.
 */
#include "SampleFiles.h"

#include <cstring>

#include "image/Bitmap.h"
#include "rle/Writer.h"

namespace vtest {

namespace {

constexpr std::uint32_t width = 37, height = 23;

// Runs of transparent and visible pixels of many lengths and opacities; the
// mask carries a few team-colour values.
std::unique_ptr<RLE::Bitmap> picture() {
    RLE::auto_array<unsigned char> data(new unsigned char[width * height * 4]);
    RLE::auto_array<unsigned char> mask(new unsigned char[width * height]);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t i = y * width + x;
            // Hides a pixel when the remainder is 0 to 3, about 4 in 11, which breaks the rows
            // into runs of differing length.
            const bool visible = (x * 7 + y * 3) % 11 > 3;
            // Partial alpha lies between 40 and 40 + 9 * 22 = 238, so it fits a byte and is
            // neither 0 nor 255.
            const std::uint8_t alpha = !visible ? 0 : (x + y) % 5 == 0 ? static_cast<std::uint8_t>(40 + 9 * y) : 255;
            const RLE::Color c(alpha, static_cast<std::uint8_t>(x * 6), static_cast<std::uint8_t>(y * 11),
                               static_cast<std::uint8_t>((x ^ y) * 5));
            std::memcpy(data.get() + 4 * i, &c, 4);
            mask[i] = visible && x > 20 ? static_cast<std::uint8_t>(100 + y) : 0;
        }
    // Both buffers are moved into the bitmap. The strides carry no padding: 148 bytes for pixels
    // and 37 for the mask.
    return std::make_unique<RLE::Bitmap>(width, height, RLE::PixelFormat::Argb32Bpp, std::move(data),
                                         static_cast<std::int32_t>(width * 4), std::move(mask),
                                         static_cast<std::int32_t>(width), "");
}

}  // namespace

std::vector<SampleFile> sampleFiles() {
    const auto image = picture();
    std::vector<SampleFile> files;
    for (int type : {3, 6, 7, 8})
        files.push_back({"type" + std::to_string(type),
                         RLE::Writer(*image, "sample.rle", type, false, false, 32).writeToMemory()});
    for (int type : {1, 9})
        for (int depth : {16, 32})
            files.push_back({"type" + std::to_string(type) + "-palette" + std::to_string(depth),
                             RLE::Writer(*image, "sample.rle", type, false, true, depth).writeToMemory()});
    return files;
}

}  // namespace vtest
