// The decoding side of the C interface: probe, decode into library or caller
// memory, read a file.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capi/Failure.h"
#include "capi/PixelLayout.h"
#include "image/Bitmap.h"
#include "rle/ByteCursor.h"
#include "rle/Format.h"
#include "rle/Reader.h"

namespace {

using CApi::argumentError;
using Bytes = std::span<const std::uint8_t>;

// A decoded image and the buffers it points into, freed together.
struct ImageHolder : vantrel_image {
    std::unique_ptr<std::uint8_t[]> pixelBuffer;
    std::unique_ptr<std::uint8_t[]> maskBuffer;
};

std::string nameOf(const char* name) { return name ? name : ""; }

Bytes bytesOf(const std::uint8_t* data, std::size_t size) {
    if (!data && size != 0) throw argumentError("No data.");
    return {data, size};
}

std::uint32_t le32(Bytes bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | std::uint32_t{bytes[at + 3]} << 24;
}

void checkLimits(Bytes bytes, const vantrel_limits* limits) {
    if (!limits) return;
    const auto refuse = [] { throw RLE::Error(RLE::ErrorKind::LimitExceeded, "Image exceeds the limits."); };
    if (limits->max_input_bytes != 0 && bytes.size() > limits->max_input_bytes) refuse();
    if (limits->max_pixels != 0 && bytes.size() >= RLE::Format::headerSize &&
        std::uint64_t{le32(bytes, 6)} * le32(bytes, 10) > limits->max_pixels)
        refuse();
}

void describePalette(Bytes bytes, vantrel_info& info) {
    const std::size_t start = RLE::Format::headerSize;
    const auto truncated = [] { throw RLE::Error(RLE::ErrorKind::Truncated, "Unexpected end of file."); };
    if (bytes.size() < start + 4) truncated();
    const std::uint32_t paletteType = le32(bytes, start);
    info.color_count = RLE::Format::paletteColorCount;
    const std::uint8_t* entries = bytes.data() + start + 4;
    if (paletteType == RLE::Format::paletteType16) {
        if (bytes.size() < start + 4 + 2 * 256) truncated();
        info.palette_depth = 16;
        for (std::size_t i = 0; i < 256; ++i) {
            const auto v = static_cast<std::uint16_t>(entries[2 * i] | entries[2 * i + 1] << 8);
            info.palette[4 * i] = static_cast<std::uint8_t>(RLE::Format::red565(v));
            info.palette[4 * i + 1] = static_cast<std::uint8_t>(RLE::Format::green565(v));
            info.palette[4 * i + 2] = static_cast<std::uint8_t>(RLE::Format::blue565(v));
        }
    } else if (paletteType == RLE::Format::paletteType32) {
        if (bytes.size() < start + 4 + 4 * 256) truncated();
        info.palette_depth = 32;
        for (std::size_t i = 0; i < 256; ++i) {
            info.palette[4 * i] = entries[4 * i + 2];
            info.palette[4 * i + 1] = entries[4 * i + 1];
            info.palette[4 * i + 2] = entries[4 * i];
            info.palette[4 * i + 3] = entries[4 * i + 3];
        }
    } else {
        throw RLE::Error(RLE::ErrorKind::Unsupported, "Unknown palette type.");
    }
}

vantrel_info probeInfo(Bytes bytes) {
    if (bytes.size() < RLE::Format::headerSize || bytes[0] != 'R' || bytes[1] != 'L')
        throw RLE::Error(RLE::ErrorKind::InvalidFile, "Invalid RLE file.");
    vantrel_info info{};
    info.width = le32(bytes, 6);
    info.height = le32(bytes, 10);
    info.store_type = le32(bytes, 14);
    const RLE::Format::StoreType* type = RLE::Format::findStoreType(info.store_type);
    if (!type) throw RLE::Error(RLE::ErrorKind::Unsupported, "Unknown store type.");
    const std::uint32_t colorCount = bytes[18] | bytes[19] << 8;
    if (colorCount != 0 && colorCount != RLE::Format::paletteColorCount)
        throw RLE::Error(RLE::ErrorKind::InvalidFile, "Unexpected number of colors.");
    std::string description(type->description);
    if (colorCount != 0) {
        describePalette(bytes, info);
        description += info.palette_depth == 16 ? " (paletted 16 bit, 256 colors)"
                                                : " (paletted 32 bit, 256 colors + team color)";
    }
    info.has_mask = type->paletted ? 1 : 0;
    std::snprintf(info.description, sizeof info.description, "%s", description.c_str());
    return info;
}

void checkDecodeLayout(vantrel_layout layout, const vantrel_info& info) {
    CApi::bytesPerPixel(layout);
    if (layout == VANTREL_INDEXED8) throw argumentError("VANTREL_INDEXED8 is a layout for encoding only.");
    if (layout == VANTREL_INDEXED_ALPHA8)
        throw RLE::Error(RLE::ErrorKind::Unsupported,
                         info.has_mask ? "Indexed decoding is not available yet."
                                       : "Indexed layout needs a paletted store type.");
}

std::unique_ptr<RLE::Bitmap> decodeRecord(Bytes bytes, const std::string& name,
                                          const vantrel_limits* limits) {
    checkLimits(bytes, limits);
    return RLE::Reader(name).read(bytes);
}

void copyPixels(const RLE::Bitmap& record, vantrel_layout layout, std::uint8_t* pixels, std::size_t stride,
                std::uint8_t* mask, std::size_t maskStride) {
    for (std::uint32_t y = 0; y < record.height; ++y)
        CApi::convertRow(record.data.get() + std::size_t{y} * static_cast<std::size_t>(record.stride),
                         pixels + y * stride, record.width, layout);
    if (!mask || !record.hasMask()) return;
    for (std::uint32_t y = 0; y < record.height; ++y)
        std::memcpy(mask + y * maskStride,
                    record.maskData.get() + std::size_t{y} * static_cast<std::size_t>(record.maskStride),
                    record.width);
}

std::unique_ptr<ImageHolder> decodeImage(Bytes bytes, const std::string& name, vantrel_layout layout,
                                         const vantrel_limits* limits) {
    auto image = std::make_unique<ImageHolder>();
    image->info = probeInfo(bytes);
    checkDecodeLayout(layout, image->info);
    const std::unique_ptr<RLE::Bitmap> record = decodeRecord(bytes, name, limits);
    const std::size_t pixelBytes = CApi::bytesPerPixel(layout);
    image->layout = layout;
    image->stride = std::size_t{record->width} * pixelBytes;
    image->pixelBuffer.reset(new std::uint8_t[CApi::planeBytes(record->width, record->height, pixelBytes,
                                                               image->stride)]);
    image->pixels = image->pixelBuffer.get();
    if (record->hasMask()) {
        image->mask_stride = record->width;
        image->maskBuffer.reset(new std::uint8_t[CApi::planeBytes(record->width, record->height, 1,
                                                                  image->mask_stride)]);
        image->mask = image->maskBuffer.get();
    }
    copyPixels(*record, layout, image->pixels, image->stride, image->mask, image->mask_stride);
    return image;
}

std::vector<std::uint8_t> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw RLE::Error(RLE::ErrorKind::Io, path, "Unable to open file.");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw RLE::Error(RLE::ErrorKind::Io, path, "Unable to read file.");
    return bytes;
}

void decodeTo(Bytes bytes, const std::string& name, vantrel_layout layout, const vantrel_limits* limits,
              vantrel_image** image) {
    if (!image) throw argumentError("No image pointer.");
    *image = decodeImage(bytes, name, layout, limits).release();
}

}  // namespace

extern "C" {

vantrel_kind vantrel_probe(const uint8_t* data, size_t size, const char* name, vantrel_info* info,
                           vantrel_error** error) {
    const std::string fileName = nameOf(name);
    return CApi::guarded(error, fileName, VANTREL_INVALID_FILE, [&] {
        if (!info) throw argumentError("No info pointer.");
        *info = probeInfo(bytesOf(data, size));
    });
}

vantrel_kind vantrel_decode(const uint8_t* data, size_t size, const char* name, vantrel_layout layout,
                            const vantrel_limits* limits, vantrel_image** image, vantrel_error** error) {
    const std::string fileName = nameOf(name);
    if (image) *image = nullptr;
    return CApi::guarded(error, fileName, VANTREL_INVALID_FILE,
                         [&] { decodeTo(bytesOf(data, size), fileName, layout, limits, image); });
}

vantrel_kind vantrel_read_file(const char* path, vantrel_layout layout, const vantrel_limits* limits,
                               vantrel_image** image, vantrel_error** error) {
    const std::string fileName = nameOf(path);
    if (image) *image = nullptr;
    return CApi::guarded(error, fileName, VANTREL_INVALID_FILE, [&] {
        if (!path) throw argumentError("No path.");
        decodeTo(readFile(fileName), fileName, layout, limits, image);
    });
}

void vantrel_image_free(vantrel_image* image) { delete static_cast<ImageHolder*>(image); }

vantrel_kind vantrel_decode_into(const uint8_t* data, size_t size, const char* name, vantrel_layout layout,
                                 const vantrel_limits* limits, uint8_t* pixels, size_t stride, uint8_t* mask,
                                 size_t mask_stride, vantrel_error** error) {
    const std::string fileName = nameOf(name);
    return CApi::guarded(error, fileName, VANTREL_INVALID_FILE, [&] {
        const Bytes bytes = bytesOf(data, size);
        const vantrel_info info = probeInfo(bytes);
        checkDecodeLayout(layout, info);
        if (CApi::planeBytes(info.width, info.height, CApi::bytesPerPixel(layout), stride) != 0 && !pixels)
            throw argumentError("No pixel buffer.");
        if (mask) CApi::planeBytes(info.width, info.height, 1, mask_stride);
        const std::unique_ptr<RLE::Bitmap> record = decodeRecord(bytes, fileName, limits);
        copyPixels(*record, layout, pixels, stride, mask, mask_stride);
    });
}

}  // extern "C"
