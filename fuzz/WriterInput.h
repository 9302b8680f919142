#pragma once

// The writer harness's input: the fuzzer's bytes pick a small image and the
// export options. Bytes past the end read as 0.
//
//   0  store type       {1, 3, 6, 7, 8, 9, 2, 5}[byte % 8]
//   1  options          bit 0 dithering, bit 1 quantisation, bits 2-3 palette
//                       depth {32, 16, 32, 24}, bit 4 Indexed8Bpp, bit 5 mask,
//                       bit 6 wide (250 more pixels per row, for runs cut at 127 and 255)
//   2  width            byte % 40, plus 250 when wide
//   3  height           byte % 24
//   4  padding          low 4 bits: extra stride bytes, high 4 bits: extra mask stride bytes
//   Indexed8Bpp only:
//   5  colour count - 1, then that many palette colours of 4 bytes (blue, green, red, alpha)
//   with a mask:
//      mask length n, then n mask bytes, repeated over the mask plane
//   the rest            pixel bytes, repeated over the image: 4 bytes (blue,
//                       green, red, opacity) or one index (taken modulo the
//                       colour count) per pixel; all zero when there are none
//
// The image keeps the record's invariants: indices below the colour count,
// mask rows at least width bytes. Bytes beyond a row up to the stride hold
// garbage, which the writer must not read as pixels.

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "image/Bitmap.h"

namespace fuzzing {

inline constexpr std::array<int, 8> storeTypeChoices{1, 3, 6, 7, 8, 9, 2, 5};
inline constexpr std::array<int, 4> paletteDepthChoices{32, 16, 32, 24};
inline constexpr std::uint32_t wideRows = 250;

struct WriterCase {
    int type = 1;
    bool dithering = false;
    bool quantization = false;
    int paletteDepth = 32;
    bool indexed = false;
    bool hasMask = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stridePadding = 0;
    std::uint32_t maskPadding = 0;
    std::vector<RLE::Color> palette;  // Indexed8Bpp only, 1 to 256 colours
    std::vector<std::uint8_t> maskPattern;
    std::vector<std::uint8_t> pixelPattern;

    std::uint32_t bytesPerPixel() const { return indexed ? 1 : 4; }
    std::int32_t stride() const { return static_cast<std::int32_t>(width * bytesPerPixel() + stridePadding); }
    // Never 0, which would mean "no mask".
    std::int32_t maskStride() const { return static_cast<std::int32_t>(std::max<std::uint32_t>(1, width + maskPadding)); }

    std::uint8_t pixelByte(std::size_t i) const {
        return pixelPattern.empty() ? 0 : pixelPattern[i % pixelPattern.size()];
    }
    std::uint8_t maskAt(std::uint32_t x, std::uint32_t y) const {
        if (!hasMask || maskPattern.empty()) return 0;
        return maskPattern[(std::size_t{y} * width + x) % maskPattern.size()];
    }
    // The pixel's colour with its opacity in alpha, as the image holds it.
    RLE::Color colorAt(std::uint32_t x, std::uint32_t y) const {
        const std::size_t i = std::size_t{y} * width + x;
        if (indexed) return palette[pixelByte(i) % palette.size()];
        return RLE::Color(pixelByte(4 * i + 3), pixelByte(4 * i + 2), pixelByte(4 * i + 1), pixelByte(4 * i));
    }
};

class ByteSource {
public:
    explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint8_t next() { return pos_ < bytes_.size() ? bytes_[pos_++] : 0; }
    std::vector<std::uint8_t> take(std::size_t n) {
        std::vector<std::uint8_t> out;
        while (n-- > 0 && pos_ < bytes_.size()) out.push_back(bytes_[pos_++]);
        return out;
    }
    std::vector<std::uint8_t> rest() { return take(bytes_.size() - pos_); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

inline WriterCase decodeCase(std::span<const std::uint8_t> bytes) {
    ByteSource in(bytes);
    WriterCase c;
    c.type = storeTypeChoices[in.next() % storeTypeChoices.size()];
    const std::uint8_t options = in.next();
    c.dithering = options & 1;
    c.quantization = options & 2;
    c.paletteDepth = paletteDepthChoices[options >> 2 & 3];
    c.indexed = options & 16;
    c.hasMask = options & 32;
    c.width = in.next() % 40 + ((options & 64) ? wideRows : 0);
    c.height = in.next() % 24;
    const std::uint8_t padding = in.next();
    c.stridePadding = padding & 15;
    c.maskPadding = padding >> 4;
    if (c.indexed) {
        const std::size_t count = std::size_t{in.next()} + 1;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t b = in.next(), g = in.next(), r = in.next(), a = in.next();
            c.palette.emplace_back(a, r, g, b);
        }
    }
    if (c.hasMask) c.maskPattern = in.take(in.next());
    c.pixelPattern = in.rest();
    return c;
}

inline std::vector<std::uint8_t> encodeCase(const WriterCase& c) {
    const auto typeIndex = std::find(storeTypeChoices.begin(), storeTypeChoices.end(), c.type) - storeTypeChoices.begin();
    const auto depthIndex = std::find(paletteDepthChoices.begin(), paletteDepthChoices.end(), c.paletteDepth) -
                            paletteDepthChoices.begin();
    const bool wide = c.width >= wideRows;
    std::vector<std::uint8_t> out{
        static_cast<std::uint8_t>(typeIndex),
        static_cast<std::uint8_t>(c.dithering | c.quantization << 1 | depthIndex << 2 | c.indexed << 4 |
                                  c.hasMask << 5 | wide << 6),
        static_cast<std::uint8_t>(c.width - (wide ? wideRows : 0)),
        static_cast<std::uint8_t>(c.height),
        static_cast<std::uint8_t>(c.stridePadding | c.maskPadding << 4),
    };
    if (c.indexed) {
        out.push_back(static_cast<std::uint8_t>(c.palette.size() - 1));
        for (RLE::Color e : c.palette) out.insert(out.end(), {e.blue, e.green, e.red, e.alpha});
    }
    if (c.hasMask) {
        out.push_back(static_cast<std::uint8_t>(c.maskPattern.size()));
        out.insert(out.end(), c.maskPattern.begin(), c.maskPattern.end());
    }
    out.insert(out.end(), c.pixelPattern.begin(), c.pixelPattern.end());
    return out;
}

// The image record the case describes.
inline std::unique_ptr<RLE::Bitmap> makeImage(const WriterCase& c) {
    constexpr std::uint8_t garbage = 0xA5;
    const std::size_t stride = static_cast<std::size_t>(c.stride());
    RLE::auto_array<unsigned char> data(new unsigned char[stride * c.height + 1]);
    std::fill_n(data.get(), stride * c.height + 1, garbage);
    for (std::uint32_t y = 0; y < c.height; ++y)
        for (std::uint32_t i = 0; i < c.width * c.bytesPerPixel(); ++i) {
            const std::uint8_t byte = c.pixelByte(std::size_t{y} * c.width * c.bytesPerPixel() + i);
            data.get()[y * stride + i] = c.indexed ? static_cast<std::uint8_t>(byte % c.palette.size()) : byte;
        }
    RLE::auto_array<RLE::Color> palette;
    if (c.indexed) {
        palette = RLE::auto_array<RLE::Color>(new RLE::Color[c.palette.size()]);
        std::copy(c.palette.begin(), c.palette.end(), palette.get());
    }
    const auto colorCount = static_cast<std::uint16_t>(c.palette.size());
    const auto format = c.indexed ? RLE::PixelFormat::Indexed8Bpp : RLE::PixelFormat::Argb32Bpp;
    if (!c.hasMask)
        return std::make_unique<RLE::Bitmap>(c.width, c.height, format, std::move(data), c.stride(), std::move(palette),
                                             colorCount, "");
    const std::size_t maskStride = static_cast<std::size_t>(c.maskStride());
    RLE::auto_array<unsigned char> mask(new unsigned char[maskStride * c.height + 1]);
    std::fill_n(mask.get(), maskStride * c.height + 1, garbage);
    for (std::uint32_t y = 0; y < c.height; ++y)
        for (std::uint32_t x = 0; x < c.width; ++x) mask.get()[y * maskStride + x] = c.maskAt(x, y);
    return std::make_unique<RLE::Bitmap>(c.width, c.height, format, std::move(data), c.stride(), std::move(palette),
                                         colorCount, std::move(mask),
                                         c.maskStride(), "");
}

}  // namespace fuzzing
