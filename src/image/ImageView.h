#pragma once

#include <cstddef>
#include <cstdint>

#include "image/Bitmap.h"
#include "image/Color.h"

namespace RLE {

// The layouts of the pixels a view points at.
enum class ViewFormat {
    Bgra8,          // 4 bytes a pixel: blue, green, red, opacity (RLE::Color order)
    Rgba8,          // 4 bytes a pixel: red, green, blue, opacity
    Indexed8,       // 1 byte a pixel: palette index; opacity from the palette entry,
                    // or from the opacity plane when there is one
    IndexedAlpha8,  // 2 bytes a pixel: palette index, then opacity
};

// Caller memory to encode from, without owning or copying any of it: pixels
// of height rows, top row first, each stride bytes after the previous one (a
// negative stride walks up through memory), an optional mask plane of one
// team-colour byte a pixel, and for the indexed formats a palette.
//
// Palette entries are RLE::Colors whose alpha byte is opacity; an index from
// paletteSize on is transparent black. Indexed8 may take each pixel's opacity
// from an opacity plane instead of its palette entry.
struct ImageView {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    ViewFormat format = ViewFormat::Bgra8;
    const std::uint8_t* pixels = nullptr;
    std::ptrdiff_t stride = 0;
    const std::uint8_t* mask = nullptr;  // null: no mask
    std::ptrdiff_t maskStride = 0;
    const Color* palette = nullptr;
    std::uint32_t paletteSize = 0;
    const std::uint8_t* opacity = nullptr;  // Indexed8 only; null: the palette's opacity
    std::ptrdiff_t opacityStride = 0;

    bool hasMask() const { return mask != nullptr; }
    bool indexed() const { return format == ViewFormat::Indexed8 || format == ViewFormat::IndexedAlpha8; }
    // Bytes of one pixel in the pixel rows.
    std::uint32_t pixelSize() const {
        switch (format) {
        case ViewFormat::Bgra8:
        case ViewFormat::Rgba8: return 4;
        case ViewFormat::IndexedAlpha8: return 2;
        case ViewFormat::Indexed8: break;
        }
        return 1;
    }
};

// Refuses (ErrorKind::InvalidArgument) a view whose planes cannot be read as
// it says: no pixels, a stride shorter than a row, rows beyond the reach of
// pointer arithmetic, an opacity plane without indexed pixels. Every reader of
// caller memory checks it before reading any of it.
void checkView(const ImageView& view);

// A view of an image record: its pixels, its mask when it has one (maskStride
// not 0) and, for Indexed8Bpp, its palette of colorCount entries.
inline ImageView viewOf(const Bitmap& bitmap) {
    ImageView view;
    view.width = bitmap.width;
    view.height = bitmap.height;
    view.format = bitmap.format == PixelFormat::Indexed8Bpp ? ViewFormat::Indexed8 : ViewFormat::Bgra8;
    view.pixels = bitmap.data.get();
    view.stride = bitmap.stride;
    if (bitmap.hasMask()) {
        view.mask = bitmap.maskData.get();
        view.maskStride = bitmap.maskStride;
    }
    if (bitmap.format == PixelFormat::Indexed8Bpp) {
        view.palette = bitmap.palette.get();
        view.paletteSize = bitmap.palette.get() ? bitmap.colorCount : 0;
    }
    return view;
}

}  // namespace RLE
