#pragma once

#include <cstdint>
#include <string>

#include "image/Color.h"
#include "image/PixelFormat.h"
#include "image/auto_array.h"

namespace RLE {

// The codec's own image record: pixels, an optional mask plane, an optional
// palette and a description. It owns its buffers, is never copied and is
// handed on through std::unique_ptr<Bitmap> or lent by const reference.
//
// Whether the record has a mask is decided by maskStride != 0, never by the
// pointer. Rows hold width pixels (4 bytes each for Argb32Bpp, 1 for
// Indexed8Bpp); bytes beyond them up to the stride carry no meaning.
class Bitmap {
public:
    // full
    Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat::Enum format,
           auto_array<unsigned char> data, std::int32_t stride, auto_array<Color> palette,
           std::uint16_t colorCount, auto_array<unsigned char> maskData,
           std::int32_t maskStride, const std::string& description);
    // without mask
    Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat::Enum format,
           auto_array<unsigned char> data, std::int32_t stride, auto_array<Color> palette,
           std::uint16_t colorCount, const std::string& description);
    // without palette
    Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat::Enum format,
           auto_array<unsigned char> data, std::int32_t stride,
           auto_array<unsigned char> maskData, std::int32_t maskStride,
           const std::string& description);
    // plain
    Bitmap(std::uint32_t width, std::uint32_t height, PixelFormat::Enum format,
           auto_array<unsigned char> data, std::int32_t stride, const std::string& description);

    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    bool hasMask() const { return maskStride != 0; }

    // Hands out the mask buffer; the record is left without a mask.
    auto_array<unsigned char> releaseMaskData();

    // Hands out the pixel buffer and leaves a 0 by 0 record without a mask
    // (a mask buffer still held is freed). Format, palette, colour count and
    // description stay. Call releaseMaskData first to keep both buffers.
    auto_array<unsigned char> releaseData();

    // Declaration order fixes the order of destruction: description,
    // palette, mask buffer, pixel buffer.
    std::uint32_t width;
    std::uint32_t height;
    PixelFormat::Enum format;
    auto_array<unsigned char> data;
    std::int32_t stride;
    auto_array<unsigned char> maskData;
    std::int32_t maskStride;
    auto_array<Color> palette;
    std::uint16_t colorCount;
    std::string description;
};

}  // namespace RLE
