#include "api/ToUnmanagedBitmap.h"

#include <cstddef>
#include <cstring>
#include <optional>
#include <string>

#include "api/FormatMapping.h"
#include "host/BitmapLock.h"
#include "host/Exception.h"

namespace Corvisk {

namespace {

// The record's palette always has 256 entries, so that an index beyond the
// host palette reads as transparent black rather than past the array.
constexpr std::uint16_t recordPaletteSize = 256;

// No mask: a null buffer and stride 0.
struct MaskPlane {
    RLE::auto_array<unsigned char> bytes{};
    std::int32_t stride = 0;
};

// Every locked row with its padding, in one block.
RLE::auto_array<unsigned char> copyRows(const Host::BitmapData& data) {
    const std::size_t size =
        static_cast<std::size_t>(data.Height) * static_cast<std::size_t>(data.Stride);
    RLE::auto_array<unsigned char> copy(new unsigned char[size]);
    std::memcpy(copy.get(), data.Scan0, size);
    return copy;
}

MaskPlane copyMask(Host::Bitmap& mask, const Host::Bitmap& bitmap) {
    const Host::BitmapLock lock(mask);
    const Host::BitmapData& data = lock.Data();
    if (data.PixelFormat != Host::PixelFormat::Format8bppIndexed)
        throw Host::Exception("Unsupported pixel format for mask.");
    // The writer reads one mask byte per image pixel.
    if (data.Width < bitmap.Width() || data.Height < bitmap.Height())
        throw Host::Exception("Mask size does not match image size.");
    return MaskPlane{copyRows(data), data.Stride};
}

RLE::auto_array<RLE::Color> copyPalette(const Host::ColorPalette& palette) {
    RLE::auto_array<RLE::Color> copy(new RLE::Color[recordPaletteSize]);
    for (std::size_t i = 0; i < palette.Entries.size(); ++i)
        copy[static_cast<std::uint32_t>(i)] = RLE::Color(palette.Entries[i].ToArgb());
    return copy;
}

}  // namespace

std::unique_ptr<RLE::Bitmap> toUnmanagedBitmap(Host::Bitmap& bitmap, Host::Bitmap* mask) {
    MaskPlane maskPlane = mask != nullptr ? copyMask(*mask, bitmap) : MaskPlane();

    const Host::BitmapLock lock(bitmap);
    const Host::BitmapData& data = lock.Data();
    const std::optional<RLE::PixelFormat::Enum> format = recordFormat(data.PixelFormat);
    if (!format) throw Host::Exception("Unsupported image format.");

    RLE::auto_array<RLE::Color> palette;
    std::uint16_t colorCount = 0;
    if (*format == RLE::PixelFormat::Indexed8Bpp) {
        const Host::ColorPalette hostPalette = bitmap.Palette();
        palette = copyPalette(hostPalette);
        colorCount = static_cast<std::uint16_t>(hostPalette.Entries.size());
    }
    return std::make_unique<RLE::Bitmap>(
        static_cast<std::uint32_t>(data.Width), static_cast<std::uint32_t>(data.Height), *format,
        copyRows(data), data.Stride, std::move(palette), colorCount, std::move(maskPlane.bytes),
        maskPlane.stride, std::string());
}

}  // namespace Corvisk
