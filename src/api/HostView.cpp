/*
 * Locks the mask, when one is given, and then the image, checks both, and fills one image view
 * with pointers into the locked memory. The view only borrows: its pixel and mask pointers rest on
 * the two lock members and its palette pointer on this object's own array, so it must not outlive
 * the object.
 */
#include "api/HostView.h"

#include <cstdint>

#include "api/FormatMapping.h"
#include "host/Exception.h"

namespace Corvisk {

HostView::HostView(Host::Bitmap& bitmap, Host::Bitmap* mask) {
    if (mask) {
        const Host::BitmapData& data = maskLock.emplace(*mask).Data();
        if (data.PixelFormat != Host::PixelFormat::Format8bppIndexed)
            throw Host::Exception("Unsupported pixel format for mask.");
        // The writer reads one mask byte per image pixel.
        if (data.Width < bitmap.Width() || data.Height < bitmap.Height())
            throw Host::Exception("Mask size does not match image size.");
        view_.mask = static_cast<const std::uint8_t*>(data.Scan0);
        view_.maskStride = data.Stride;
    }
    // When both are the same object the mask's lock is reused. The 8-bit check above has then
    // already judged the image, so a 32-bit bitmap passed as its own mask fails with the mask
    // message.
    const Host::BitmapData& data = mask == &bitmap ? maskLock->Data() : imageLock.emplace(bitmap).Data();
    const std::optional<RLE::PixelFormat::Enum> format = recordFormat(data.PixelFormat);
    if (!format) throw Host::Exception("Unsupported image format.");
    view_.width = static_cast<std::uint32_t>(data.Width);
    view_.height = static_cast<std::uint32_t>(data.Height);
    view_.pixels = static_cast<const std::uint8_t*>(data.Scan0);
    view_.stride = data.Stride;
    if (*format == RLE::PixelFormat::Indexed8Bpp) {
        // An index beyond the host palette reads as transparent black.
        const Host::ColorPalette hostPalette = bitmap.Palette();
        for (std::size_t i = 0; i < hostPalette.Entries.size() && i < palette.size(); ++i)
            palette[i] = RLE::Color(hostPalette.Entries[i].ToArgb());
        view_.format = RLE::ViewFormat::Indexed8;
        view_.palette = palette.data();
        view_.paletteSize = static_cast<std::uint32_t>(hostPalette.Entries.size());
    }
}

}  // namespace Corvisk
