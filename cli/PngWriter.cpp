// PNG encoding for the tool's outputs.
//
// Writing PNG is nearly all of what decoding to PNG costs, so the settings
// were chosen by measurement: on the 5,782 unit sprites of wesnoth-1.16-data
// (RGBA, one core), libspng at its defaults (adaptive filtering, zlib level 6)
// took 6.5 s for 16.6 MB; libspng with no filtering at zlib level 1 1.15 s for
// 10.5 MB; libdeflate at level 1 with no filtering 0.63 s for 9.8 MB. Sprites
// are mostly transparent runs and flat colours, which the filters make worse,
// not better, and a fast deflate finds the long matches that count. So rows
// are stored unfiltered and compressed by libdeflate at level 1; the chunks
// around them are few and fixed, and written here.

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "Png.h"

namespace cli {

namespace {

constexpr int compressionLevel = 1;
constexpr std::size_t maxChunk = std::size_t{1} << 30;  // well below PNG's 2^31 - 1
constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t colourTypeGrey = 0, colourTypePalette = 3, colourTypeRgba = 6;

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void putBe32(Bytes& out, std::uint32_t v) {
    out.insert(out.end(), {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                           static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
}

// Appends one chunk: length, type, data, CRC of type and data.
void putChunk(Bytes& out, std::string_view type, const std::uint8_t* data, std::size_t size) {
    putBe32(out, static_cast<std::uint32_t>(size));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type.begin(), type.end());
    if (size) out.insert(out.end(), data, data + size);
    putBe32(out, static_cast<std::uint32_t>(
                     libdeflate_crc32(0, out.data() + typeAt, out.size() - typeAt)));
}

void putChunk(Bytes& out, std::string_view type, const Bytes& data) {
    putChunk(out, type, data.data(), data.size());
}

std::size_t bytesPerPixel(const PngImage& image) {
    return image.layout == PngImage::Layout::Rgba ? 4 : 1;
}

Bytes header(const PngImage& image) {
    Bytes ihdr;
    putBe32(ihdr, image.width);
    putBe32(ihdr, image.height);
    const std::uint8_t colourType = image.layout == PngImage::Layout::Rgba      ? colourTypeRgba
                                    : image.layout == PngImage::Layout::Indexed ? colourTypePalette
                                                                                : colourTypeGrey;
    ihdr.insert(ihdr.end(), {8, colourType, 0, 0, 0});  // depth, type, deflate, filters, no interlace
    return ihdr;
}

// PLTE from the ARGB palette, and tRNS up to the last entry that is not opaque.
void putPalette(Bytes& out, const PngImage& image) {
    if (image.palette.empty() || image.palette.size() > 256)
        throw std::logic_error("a palette PNG needs 1 to 256 entries");
    Bytes plte, trns;
    for (std::uint32_t argb : image.palette) {
        plte.insert(plte.end(), {static_cast<std::uint8_t>(argb >> 16),
                                 static_cast<std::uint8_t>(argb >> 8), static_cast<std::uint8_t>(argb)});
        trns.push_back(static_cast<std::uint8_t>(argb >> 24));
    }
    while (!trns.empty() && trns.back() == 255) trns.pop_back();
    putChunk(out, "PLTE", plte);
    if (!trns.empty()) putChunk(out, "tRNS", trns);
}

void putDescription(Bytes& out, const std::string& description) {
    if (description.empty()) return;
    Bytes text(std::begin("Description"), std::end("Description"));  // keyword, then its 0
    text.insert(text.end(), description.begin(), description.end());
    putChunk(out, "tEXt", text);
}

// Rows with filter type 0 in front of each, compressed as one zlib stream.
Bytes compressedRows(const PngImage& image) {
    const std::size_t rowBytes = std::size_t{image.width} * bytesPerPixel(image);
    if (image.pixels.size() != rowBytes * image.height)
        throw std::logic_error("a picture's pixels do not match its size");
    Bytes raw((rowBytes + 1) * image.height);
    for (std::size_t y = 0; y < image.height; ++y)
        if (rowBytes)
            std::memcpy(&raw[y * (rowBytes + 1) + 1], &image.pixels[y * rowBytes], rowBytes);

    const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
        libdeflate_alloc_compressor(compressionLevel));
    if (!compressor) throw std::runtime_error("PNG: out of memory");
    Bytes out(libdeflate_zlib_compress_bound(compressor.get(), raw.size()));
    out.resize(libdeflate_zlib_compress(compressor.get(), raw.data(), raw.size(), out.data(),
                                        out.size()));
    if (out.empty()) throw std::runtime_error("PNG: compression failed");
    return out;
}

}  // namespace

Bytes writePng(const PngImage& image) {
    if (image.width == 0 || image.height == 0 || image.width > 0x7fffffff ||
        image.height > 0x7fffffff)
        throw std::runtime_error("PNG: a picture of " + std::to_string(image.width) + "x" +
                                 std::to_string(image.height) + " pixels cannot be written");
    const Bytes idat = compressedRows(image);
    Bytes out(signature.begin(), signature.end());
    out.reserve(idat.size() + 1024 + image.palette.size() * 4 + image.description.size());
    putChunk(out, "IHDR", header(image));
    if (image.layout == PngImage::Layout::Indexed) putPalette(out, image);
    putDescription(out, image.description);
    for (std::size_t at = 0; at < idat.size(); at += maxChunk)
        putChunk(out, "IDAT", idat.data() + at, std::min(maxChunk, idat.size() - at));
    putChunk(out, "IEND", nullptr, 0);
    return out;
}

}  // namespace cli
