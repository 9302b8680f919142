/*
 * Puts pixel memory, allocated here or lent by the caller, behind one checked set of size, stride
 * and format. The constructors do the checking, so later address arithmetic relies on those
 * members without testing them again. LockBits and pixelAddress turn coordinates into addresses,
 * while a lock itself is just a flag and the address handed out, which UnlockBits compares.
 * Dispose clears that shared state and sets the flag that later accesses test first.
 */
#include "host/Bitmap.h"

#include <cstdint>
#include <limits>
#include <utility>

#include "host/ArgumentException.h"
#include "host/Exception.h"

namespace Corvisk::Host {

namespace {

// 2147483647 / 4 * 4 gives 2147483644, the largest multiple of 4 an int stride can hold.
constexpr std::int64_t maxStride = std::numeric_limits<std::int32_t>::max() / 4 * 4;

// Bytes that width pixels occupy, after checking the size and the format.
std::int64_t rowBytes(int width, int height, PixelFormat format) {
    if (width <= 0 || height <= 0)
        throw ArgumentException("Width and height must be positive.");
    if (!IsDefinedFormat(format)) throw ArgumentException("Undefined pixel format.");
    // Computed in 64 bits because width times 32 can overflow an int. Part bytes round up: 10
    // pixels of 1 bit need (10 + 7) / 8 = 2 bytes.
    return (std::int64_t{width} * BitsPerPixel(format) + 7) / 8;
}

int ownedStride(int width, int height, PixelFormat format) {
    // Five 24-bit pixels take 15 bytes, and (15 + 3) / 4 * 4 pads them to 16.
    const std::int64_t stride = (rowBytes(width, height, format) + 3) / 4 * 4;
    if (stride > maxStride) throw ArgumentException("Bitmap rows are too long.");
    return static_cast<int>(stride);
}

int checkedStride(int width, int height, int stride, PixelFormat format) {
    const std::int64_t least = rowBytes(width, height, format);
    if (stride <= 0 || stride % 4 != 0)
        throw ArgumentException("Stride must be a positive multiple of 4.");
    if (stride < least) throw ArgumentException("Stride is too short for a row.");
    return stride;
}

// 4 bits per pixel give 1 << 4 = 16 entries. Other formats get 0, so SetPalette accepts only an
// empty palette for them.
std::size_t paletteCapacity(PixelFormat format) {
    return IsIndexedFormat(format) ? std::size_t{1} << BitsPerPixel(format) : 0;
}

void checkUsable(bool disposed) {
    if (disposed) throw Exception("The bitmap has been disposed.");
}

}  // namespace

// Members initialise in declaration order: stride_ is checked before it sizes the allocation, and
// owned_ exists before scan0_ borrows its address.
Bitmap::Bitmap(int width, int height, Host::PixelFormat format)
    : width_(width), height_(height), stride_(ownedStride(width, height, format)),
      format_(format),
      owned_(std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(stride_) *
                                              static_cast<std::size_t>(height))),
      scan0_(owned_.get()),
      palette_{std::vector<Color>(paletteCapacity(format))} {}

// owned_ stays empty here, which is why Dispose leaves the caller's memory alone.
Bitmap::Bitmap(int width, int height, int stride, Host::PixelFormat format, void* scan0)
    : width_(width), height_(height), stride_(checkedStride(width, height, stride, format)),
      format_(format), scan0_(static_cast<std::uint8_t*>(scan0)),
      palette_{std::vector<Color>(paletteCapacity(format))} {
    if (scan0 == nullptr) throw ArgumentException("Pixel memory must not be null.");
}

Bitmap::~Bitmap() { Dispose(); }

void Bitmap::SetPalette(const ColorPalette& palette) {
    if (palette.Entries.size() > paletteCapacity(format_))
        throw ArgumentException("The palette has more entries than the format can index.");
    palette_ = palette;
}

BitmapData Bitmap::LockBits(const Rectangle& area, ImageLockMode, Host::PixelFormat format) {
    checkUsable(disposed_);
    if (locked_) throw Exception("The bitmap is already locked.");
    if (format != format_) throw ArgumentException("Pixel format conversion is not supported.");
    // The sums are widened to 64 bits, since X = 2147483647 with Width = 1 would overflow an int
    // and could slip past the check.
    if (area.X < 0 || area.Y < 0 || area.Width <= 0 || area.Height <= 0 ||
        std::int64_t{area.X} + area.Width > width_ || std::int64_t{area.Y} + area.Height > height_)
        throw ArgumentException("The area lies outside the bitmap.");
    // At 4 bits per pixel, X = 2 starts at bit 8 and passes; X = 3 starts at bit 12, inside a
    // byte, and is refused.
    const std::int64_t firstBit = std::int64_t{area.X} * BitsPerPixel(format_);
    if (firstBit % 8 != 0) throw ArgumentException("The area does not start on a byte.");

    void* start = scan0_ + static_cast<std::ptrdiff_t>(area.Y) * stride_ + firstBit / 8;
    locked_ = true;
    lockedScan0_ = start;
    // The stride is the whole bitmap's even for a narrow area, because its rows stay that far
    // apart in memory.
    return BitmapData{area.Width, area.Height, stride_, start, format_};
}

void Bitmap::UnlockBits(const BitmapData& data) {
    // Returning quietly lets a BitmapLock outlive Dispose: an exception leaving its destructor
    // would end the program.
    if (disposed_) return;
    if (!locked_ || data.Scan0 != lockedScan0_)
        throw Exception("The bitmap is not locked with this data.");
    locked_ = false;
    lockedScan0_ = nullptr;
}

std::uint8_t* Bitmap::pixelAddress(int x, int y) const {
    checkUsable(disposed_);
    if (format_ != Host::PixelFormat::Format32bppArgb)
        throw Exception("Pixels can only be reached one by one in Format32bppArgb.");
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw ArgumentException("The position lies outside the bitmap.");
    return scan0_ + static_cast<std::ptrdiff_t>(y) * stride_ + std::ptrdiff_t{x} * 4;
}

// Pixels are stored blue, green, red, alpha.
Color Bitmap::GetPixel(int x, int y) const {
    const std::uint8_t* p = pixelAddress(x, y);
    return Color::FromArgb(std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 |
                           std::uint32_t{p[1]} << 8 | p[0]);
}

void Bitmap::SetPixel(int x, int y, Color color) {
    std::uint8_t* p = pixelAddress(x, y);
    p[0] = color.B();
    p[1] = color.G();
    p[2] = color.R();
    p[3] = color.A();
}

void Bitmap::Dispose() noexcept {
    owned_.reset();
    scan0_ = nullptr;
    locked_ = false;
    lockedScan0_ = nullptr;
    disposed_ = true;
}

}  // namespace Corvisk::Host
