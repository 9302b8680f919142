/*
 * Flattens a bitmap into a plain vector that tests can compare, either by reading pixel after
 * pixel or by copying rows under a lock.
 */
#include "ApiTestSupport.h"

#include <cstddef>

namespace vtest {

using namespace Corvisk::Host;

std::vector<std::uint32_t> argbPixels(Bitmap& bitmap) {
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) pixels.push_back(bitmap.GetPixel(x, y).ToArgb());
    return pixels;
}

std::vector<std::uint8_t> indexBytes(Bitmap& bitmap) {
    const BitmapLock lock(bitmap);
    const BitmapData& data = lock.Data();
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < data.Height; ++y) {
        // Rows start Stride bytes apart but only Width bytes are copied, so 5 pixels on a stride
        // of 8 give 5.
        const auto* row = static_cast<const std::uint8_t*>(data.Scan0) +
                          static_cast<std::ptrdiff_t>(y) * data.Stride;
        bytes.insert(bytes.end(), row, row + data.Width);
    }
    return bytes;
}

}  // namespace vtest
