/*
 * Turns small pixel lists into bitmaps, runs them through the writer and takes the resulting bytes
 * apart for the tests. Pixels go through makeBitmap into writeBytes, which encodes once to a file
 * and once to memory and returns the file's bytes. The row and palette helpers then find their
 * part from the header fields of those bytes, sharing one calculation of where the row table
 * starts. The remaining helpers assemble colours and expected byte sequences.
 */
#include "WriterTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

#include "rle/Format.h"
#include "rle/Writer.h"
#include "support/TempDir.h"

namespace wtest {

namespace {

// Not zero on purpose of the checks: read as a pixel, four such bytes have a partly opaque alpha
// and would add to a run instead of passing for transparency.
constexpr std::uint8_t padding = 0xA5;

}  // namespace

Pixels oneRow(std::vector<RLE::Color> colors, std::vector<std::uint8_t> mask) {
    // The width has to be taken before the vector is moved from. A mask, if given, needs one byte
    // per colour, since makeBitmap copies that many.
    const auto width = static_cast<std::uint32_t>(colors.size());
    return {width, 1, std::move(colors), std::move(mask)};
}

// Both planes must hold width * height elements, a mask may also be empty. The rows are copied as
// raw memory, so a Color has to be four bytes in the order of an Argb32Bpp pixel. Width 3 gives a
// stride of 20: 12 bytes of pixels and 8 of padding.
std::unique_ptr<RLE::Bitmap> makeBitmap(const Pixels& pixels) {
    const std::size_t stride = pixels.width > 0 ? std::size_t{pixels.width} * 4 + 8 : 0;
    // The extra byte keeps the allocation from being empty when the image has no rows or no
    // columns.
    RLE::auto_array<unsigned char> data(new unsigned char[stride * pixels.height + 1]);
    std::memset(data.get(), padding, stride * pixels.height + 1);
    // Testing the width inside the loop condition skips the loop for an image without columns,
    // which may declare 2^30 rows and has no colours to copy from.
    for (std::uint32_t y = 0; pixels.width > 0 && y < pixels.height; ++y)
        std::memcpy(data.get() + y * stride, pixels.colors.data() + std::size_t{y} * pixels.width,
                    std::size_t{pixels.width} * 4);
    if (pixels.mask.empty())
        return std::make_unique<RLE::Bitmap>(pixels.width, pixels.height, RLE::PixelFormat::Argb32Bpp,
                                             std::move(data), static_cast<std::int32_t>(stride), "");
    const std::size_t maskStride = pixels.width > 0 ? pixels.width + 3 : 1;
    RLE::auto_array<unsigned char> mask(new unsigned char[maskStride * pixels.height + 1]);
    std::memset(mask.get(), padding, maskStride * pixels.height + 1);
    for (std::uint32_t y = 0; pixels.width > 0 && y < pixels.height; ++y)
        std::memcpy(mask.get() + y * maskStride, pixels.mask.data() + std::size_t{y} * pixels.width,
                    pixels.width);
    return std::make_unique<RLE::Bitmap>(pixels.width, pixels.height, RLE::PixelFormat::Argb32Bpp,
                                         std::move(data), static_cast<std::int32_t>(stride),
                                         std::move(mask), static_cast<std::int32_t>(maskStride), "");
}

// A difference between the two encodings is recorded as a failure but does not stop the test,
// which still gets the file's bytes.
Bytes writeBytes(const RLE::Bitmap& image, const Options& options) {
    vtest::TempDir dir;
    const std::string path = dir.file("out.rle");
    RLE::Writer(image, path, options.type, options.dither, options.quantize, options.depth).write();
    Bytes file = vtest::readFile(path);
    // Encoding into memory must give the very bytes of the file.
    EXPECT_EQ(RLE::Writer(image, path, options.type, options.dither, options.quantize, options.depth)
                  .writeToMemory(),
              file);
    return file;
}

Bytes writeBytes(const Pixels& pixels, const Options& options) {
    // The temporary bitmap lives until the end of this full expression, so it outlasts the call
    // that reads it.
    return writeBytes(*makeBitmap(pixels), options);
}

// Reading through at() makes a file that is too short throw instead of reading past its end. The
// top byte is widened first, as shifting a value of 128 or more by 24 would not fit a signed int.
std::uint32_t le32(const Bytes& bytes, std::size_t at) {
    return bytes.at(at) | bytes.at(at + 1) << 8 | bytes.at(at + 2) << 16 |
           std::uint32_t{bytes.at(at + 3)} << 24;
}

namespace {

// Bytes 18 and 19 are the colour count, and zero means that no palette block precedes the table.
// Otherwise the block has 256 entries whatever the count, so the table starts at 20 + 4 + 1024 =
// 1048 for 32-bit entries or at 536 for 16-bit ones.
std::size_t tableStart(const Bytes& file) {
    if ((file.at(18) | file.at(19) << 8) == 0) return RLE::Format::headerSize;
    const std::size_t entrySize = le32(file, 20) == RLE::Format::paletteType32 ? 4 : 2;
    return RLE::Format::headerSize + 4 + 256 * entrySize;
}

}  // namespace

// Row y ends where the next begins, and the last one at the end of the file. In the 41-byte
// example row 1 starts at 20 + 14 = 34 and has 7 bytes. y must be below the height, or row data
// would be taken for an offset.
Bytes rowBytes(const Bytes& file, std::uint32_t y) {
    const std::size_t base = tableStart(file);
    const std::uint32_t height = le32(file, 10);
    const std::size_t begin = base + le32(file, base + 4 * y);
    const std::size_t end = y + 1 < height ? base + le32(file, base + 4 * (y + 1)) : file.size();
    return Bytes(file.begin() + static_cast<std::ptrdiff_t>(begin),
                 file.begin() + static_cast<std::ptrdiff_t>(end));
}

Bytes paletteEntries(const Bytes& file) {
    const std::size_t base = tableStart(file);
    if (base == RLE::Format::headerSize) return {};
    return Bytes(file.begin() + RLE::Format::headerSize + 4, file.begin() + static_cast<std::ptrdiff_t>(base));
}

RLE::Color argb(std::uint32_t value) { return RLE::Color(value); }

RLE::Color withOpacity(RLE::Color c, std::uint8_t opacity) {
    c.alpha = opacity;
    return c;
}

// Opacity is ignored. Opaque red packs to 0xF800 and gives the bytes 0x00, 0xF8.
Bytes colorBytes(RLE::Color c) {
    const std::uint16_t v = RLE::Format::packRgb565(c.red, c.green, c.blue);
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes repeat(const Bytes& bytes, std::size_t n) {
    Bytes out;
    for (std::size_t i = 0; i < n; ++i) out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

}  // namespace wtest
