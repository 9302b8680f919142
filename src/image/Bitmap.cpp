/*
 * Assembles image records and later gives their buffers away. The shorter constructors delegate to
 * the full one with empty holders and zeros for what they lack. Values are stored as given, so the
 * caller must see that sizes, strides and buffers agree.
 */
#include "image/Bitmap.h"

#include <utility>

namespace RLE {

// In the initialisers the names in parentheses are the parameters, so std::move(data) empties the
// argument, not the member.
Bitmap::Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat::Enum format,
               auto_array<unsigned char> data, std::int32_t stride, auto_array<Color> palette,
               std::uint16_t colorCount, auto_array<unsigned char> maskData,
               std::int32_t maskStride, const std::string& description)
    : width(width), height(height), format(format), data(std::move(data)), stride(stride),
      maskData(std::move(maskData)), maskStride(maskStride), palette(std::move(palette)),
      colorCount(colorCount), description(description) {}

Bitmap::Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat::Enum format,
               auto_array<unsigned char> data, std::int32_t stride, auto_array<Color> palette,
               std::uint16_t colorCount, const std::string& description)
    : Bitmap(width, height, format, std::move(data), stride, std::move(palette), colorCount,
             auto_array<unsigned char>(), 0, description) {}

Bitmap::Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat::Enum format,
               auto_array<unsigned char> data, std::int32_t stride,
               auto_array<unsigned char> maskData, std::int32_t maskStride,
               const std::string& description)
    : Bitmap(width, height, format, std::move(data), stride, auto_array<Color>(), 0,
             std::move(maskData), maskStride, description) {}

Bitmap::Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat::Enum format,
               auto_array<unsigned char> data, std::int32_t stride, const std::string& description)
    : Bitmap(width, height, format, std::move(data), stride, auto_array<Color>(), 0,
             auto_array<unsigned char>(), 0, description) {}

auto_array<unsigned char> Bitmap::releaseMaskData() {
    // hasMask goes by this stride, so it must drop to 0 along with the buffer.
    maskStride = 0;
    return std::move(maskData);
}

auto_array<unsigned char> Bitmap::releaseData() {
    // Zero sizes keep a later reader from walking rows whose buffer is gone.
    width = 0;
    height = 0;
    stride = 0;
    maskStride = 0;
    maskData = auto_array<unsigned char>();
    // A member is not moved implicitly on return, and the holder cannot be copied, hence
    // std::move; data is left null.
    return std::move(data);
}

}  // namespace RLE
