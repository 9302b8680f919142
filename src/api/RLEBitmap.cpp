/*
 * Turns a decoded record into host bitmaps that work on the record's own buffers. The constructor
 * builds each bitmap over a raw pointer, then takes that buffer out of the record into a
 * unique_ptr. From then on a bitmap must be disposed before its buffer is freed, an order Dispose
 * keeps for both the destructor and move assignment.
 */
#include "api/RLEBitmap.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "api/FormatMapping.h"
#include "host/ArgumentException.h"
#include "image/Bitmap.h"

namespace Corvisk {

namespace {

int bitmapSize(std::uint32_t value) {
    // Host bitmaps take int sizes: 2147483647 passes, while 2147483648 throws here instead of
    // turning negative in the cast.
    if (value > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        throw Host::ArgumentException("The image is too large for a bitmap.");
    return static_cast<int>(value);
}

std::unique_ptr<unsigned char[]> takeBuffer(RLE::auto_array<unsigned char> buffer) {
    return std::unique_ptr<unsigned char[]>(
        static_cast<RLE::auto_array_ref<unsigned char>>(buffer).ptr);
}

// Shows each mask byte as the opaque grey of the same value.
Host::ColorPalette greyRamp() {
    Host::ColorPalette palette;
    palette.Entries.reserve(256);
    for (std::uint32_t level = 0; level < 256; ++level)
        palette.Entries.push_back(Host::Color::FromArgb(0xFF000000u | level * 0x010101u));
    return palette;
}

Host::ColorPalette hostPalette(const RLE::Bitmap& record) {
    Host::ColorPalette palette;
    for (std::uint32_t i = 0; i < record.colorCount; ++i)
        palette.Entries.push_back(Host::Color::FromArgb(record.palette[i].argb()));
    return palette;
}

}  // namespace

RLEBitmap::RLEBitmap(std::unique_ptr<RLE::Bitmap> un_bitmap) {
    RLE::Bitmap& record = *un_bitmap;
    const int width = bitmapSize(record.width);
    const int height = bitmapSize(record.height);

    // Declared before the mask bitmap so that, should the image bitmap fail,
    // the mask bitmap goes first and its buffer after it.
    std::unique_ptr<unsigned char[]> maskBuffer;
    std::unique_ptr<Host::Bitmap> mask;
    if (record.hasMask()) {
        // The record still owns the buffer while the bitmap is made, so if that throws, un_bitmap
        // frees it.
        mask = std::make_unique<Host::Bitmap>(width, height, record.maskStride,
                                              Host::PixelFormat::Format8bppIndexed,
                                              record.maskData.get());
        maskBuffer = takeBuffer(record.releaseMaskData());
        mask->SetPalette(greyRamp());
    }

    auto image = std::make_unique<Host::Bitmap>(width, height, record.stride,
                                                hostFormat(record.format), record.data.get());
    image->SetTag(record.description);
    if (record.format == RLE::PixelFormat::Indexed8Bpp) image->SetPalette(hostPalette(record));
    // releaseData also frees a mask still held and zeroes the sizes, so it
    // comes after everything that reads them.
    BitmapBuffer_ = takeBuffer(record.releaseData());
    un_bitmap.reset();

    Bitmap_ = std::move(image);
    Mask_ = std::move(mask);
    MaskBuffer_ = std::move(maskBuffer);
}

RLEBitmap::~RLEBitmap() { Dispose(); }

RLEBitmap::RLEBitmap(RLEBitmap&& other) noexcept = default;

RLEBitmap& RLEBitmap::operator=(RLEBitmap&& other) noexcept {
    // Without this test a self-move would dispose the bitmaps and free the buffers it is meant to
    // keep.
    if (this != &other) {
        Dispose();
        Bitmap_ = std::move(other.Bitmap_);
        Mask_ = std::move(other.Mask_);
        BitmapBuffer_ = std::move(other.BitmapBuffer_);
        MaskBuffer_ = std::move(other.MaskBuffer_);
    }
    return *this;
}

void RLEBitmap::Dispose() noexcept {
    // The null tests are for a record without a mask and for a moved-from object, whose pointers
    // are all null. Bitmap_ itself is not reset, because Image() dereferences it.
    if (Bitmap_) Bitmap_->Dispose();
    if (Mask_) Mask_->Dispose();
    BitmapBuffer_.reset();
    MaskBuffer_.reset();
}

}  // namespace Corvisk
