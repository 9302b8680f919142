// The decoding side of the C interface: probe, decode into library or caller
// memory, read a file.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "capi/Failure.h"
#include "policy/Limits.h"
#include "policy/FileKind.h"
#include "rle/Reader.h"

namespace {

using CApi::argumentError;
using Bytes = std::span<const std::uint8_t>;

// A decoded image lives in one allocation: the record, then the pixels, then
// the mask. For small sprites separate blocks cost about as much as the
// decoding, and the record alone is beyond the allocator's fastest sizes.
// The record's size is rounded up so that the planes keep the allocation's
// alignment.
constexpr std::size_t recordBytes = (sizeof(vantrel_image) + 15) / 16 * 16;

struct ImageFree {
    void operator()(vantrel_image* image) const { ::operator delete(image); }
};
using ImagePtr = std::unique_ptr<vantrel_image, ImageFree>;

std::string nameOf(const char* name) { return name ? name : ""; }

Bytes bytesOf(const std::uint8_t* data, std::size_t size) {
    if (!data && size != 0) throw argumentError("No data.");
    return {data, size};
}

// Runs work on bytes that should be a sprite; when the reader refuses them
// and they are another kind of file, the message says which.
template <typename Work>
auto sayingWhatItIs(Bytes bytes, Work&& work) {
    try {
        return work();
    } catch (const RLE::Error& failure) {
        if (failure.kind() != RLE::ErrorKind::InvalidFile) throw;
        const std::string note = Policy::notRleNote(bytes);
        if (note.empty()) throw;
        throw RLE::Error(failure.kind(), failure.name(), failure.message() + " " + note);
    }
}

// No limits given are the defaults of every door; a caller lifts them with
// limits of 0.
RLE::Limits limitsOf(const vantrel_limits* limits) {
    return limits ? RLE::Limits{limits->max_pixels, limits->max_input_bytes} : Policy::defaultLimits;
}

// A decoding layout, from the integer a caller passed (CApi::integerOf).
RLE::PixelLayout decodeLayout(std::int32_t layout) {
    switch (layout) {
    case VANTREL_BGRA8: return RLE::PixelLayout::Bgra8;
    case VANTREL_RGBA8: return RLE::PixelLayout::Rgba8;
    case VANTREL_INDEXED_ALPHA8: return RLE::PixelLayout::IndexedAlpha8;
    case VANTREL_INDEXED8: throw argumentError("VANTREL_INDEXED8 is a layout for encoding only.");
    default: break;
    }
    throw argumentError("Unknown pixel layout.");
}

// Sets every field of info to what the header says.
void fillInfo(vantrel_info& info, const RLE::HeaderInfo& header) {
    info.width = header.width;
    info.height = header.height;
    info.store_type = header.storeType;
    info.palette_depth = static_cast<std::uint32_t>(header.paletteDepth);
    info.color_count = header.colorCount;
    info.has_mask = header.hasMask ? 1 : 0;
    const std::size_t length = std::min(header.description.size(), sizeof info.description - 1);
    std::memcpy(info.description, header.description.data(), length);
    std::memset(info.description + length, 0, sizeof info.description - length);
    // Blue, green, red, team colour in; red, green, blue, team colour out:
    // one copy, then blue and red trade places, a word at a time (a palette
    // block always has 256 entries, so the loop's count is fixed and it
    // vectorises). In a word read from memory the entry's first byte sits
    // `low` bits up and its third 16 bits above that.
    static_assert(sizeof(RLE::Color) == 4 && sizeof info.palette == 4 * 256);
    if (header.palette.size() != 256) {
        std::memset(info.palette, 0, sizeof info.palette);
        return;
    }
    std::memcpy(info.palette, header.palette.data(), sizeof info.palette);
    constexpr int low = std::endian::native == std::endian::little ? 0 : 8;
    constexpr std::uint32_t byte = 0xFFu << low, kept = ~(byte | byte << 16);
    for (std::size_t i = 0; i < sizeof info.palette; i += 4) {
        std::uint32_t entry;
        std::memcpy(&entry, info.palette + i, 4);
        entry = (entry & kept) | (entry >> 16 & byte) | (entry & byte) << 16;
        std::memcpy(info.palette + i, &entry, 4);
    }
}

// A new image, its planes sized for what the header says: layout-sized
// pixels and, for a file with a mask plane, one byte a pixel. Its info and
// layout are left for the caller to fill.
ImagePtr allocateFor(const RLE::HeaderInfo& header, RLE::PixelLayout layout) {
    const std::uint64_t row = std::uint64_t{header.width} * RLE::bytesPerPixel(layout);
    const std::uint64_t pixelBytes = row * header.height;
    const std::uint64_t maskBytes = header.hasMask ? std::uint64_t{header.width} * header.height : 0;
    // Far below 2^64 (a row is at most Format::maxWidth pixels), but on a
    // 32-bit machine possibly beyond what it can address.
    const std::uint64_t total = recordBytes + pixelBytes + maskBytes;
    if (total > std::numeric_limits<std::size_t>::max())
        throw RLE::Error(RLE::ErrorKind::TooLarge, "Image too large.");
    auto* block = static_cast<std::uint8_t*>(::operator new(static_cast<std::size_t>(total)));
    ImagePtr image(new (block) vantrel_image);
    image->pixels = block + recordBytes;
    image->stride = static_cast<std::size_t>(row);  // fits: the block's size does
    image->mask = header.hasMask ? image->pixels + pixelBytes : nullptr;
    image->mask_stride = header.hasMask ? header.width : 0;
    return image;
}

// One pass over the file: the reader settles everything that can refuse it
// before the image and its buffers are allocated for what its header says.
ImagePtr decodeImage(Bytes bytes, const std::string& name, std::int32_t layout, const vantrel_limits* limits) {
    const RLE::PixelLayout pixelLayout = decodeLayout(CApi::integerOf(layout));
    ImagePtr image;
    const RLE::HeaderInfo header = RLE::Reader(name).readInto(
        bytes,
        [&image, pixelLayout](const RLE::HeaderInfo& checked) {
            image = allocateFor(checked, pixelLayout);
            return RLE::DecodeTarget{pixelLayout, image->pixels, image->stride, image->mask, image->mask_stride};
        },
        limitsOf(limits));
    fillInfo(image->info, header);
    image->layout = static_cast<vantrel_layout>(layout);  // a valid one: decodeLayout took it
    return image;
}

void decodeTo(Bytes bytes, const std::string& name, std::int32_t layout, const vantrel_limits* limits,
              vantrel_image** image) {
    if (!image) throw argumentError("No image pointer.");
    *image = sayingWhatItIs(bytes, [&] { return decodeImage(bytes, name, layout, limits); }).release();
}

}  // namespace

extern "C" {

vantrel_kind vantrel_probe(const uint8_t* data, size_t size, const char* name, vantrel_info* info,
                           vantrel_error** error) {
    const std::string fileName = nameOf(name);
    return CApi::guarded(error, fileName, VANTREL_INVALID_FILE, [&] {
        if (!info) throw argumentError("No info pointer.");
        const Bytes bytes = bytesOf(data, size);
        fillInfo(*info, sayingWhatItIs(bytes, [&] { return RLE::Reader(fileName).probe(bytes); }));
    });
}

vantrel_limits vantrel_default_limits(void) {
    return {Policy::defaultLimits.maxPixels, Policy::defaultLimits.maxInputBytes};
}

uint64_t vantrel_largest_file_size(uint32_t width, uint32_t height) { return Policy::largestFileBytes(width, height); }

vantrel_kind vantrel_probe_file(const char* path, vantrel_info* info, vantrel_error** error) {
    const std::string fileName = nameOf(path);
    return CApi::guarded(error, fileName, VANTREL_IO, [&] {
        if (!path) throw argumentError("No path.");
        if (!info) throw argumentError("No info pointer.");
        fillInfo(*info, RLE::Reader(fileName).probe());
    });
}

vantrel_kind vantrel_decode(const uint8_t* data, size_t size, const char* name, vantrel_layout layout,
                            const vantrel_limits* limits, vantrel_image** image, vantrel_error** error) {
    const std::string fileName = nameOf(name);
    if (image) *image = nullptr;
    return CApi::guarded(error, fileName, VANTREL_INVALID_FILE,
                         [&] { decodeTo(bytesOf(data, size), fileName, CApi::integerOf(layout), limits, image); });
}

vantrel_kind vantrel_read_file(const char* path, vantrel_layout layout, const vantrel_limits* limits,
                               vantrel_image** image, vantrel_error** error) {
    const std::string fileName = nameOf(path);
    if (image) *image = nullptr;
    return CApi::guarded(error, fileName, VANTREL_IO, [&] {
        if (!path) throw argumentError("No path.");
        if (!image) throw argumentError("No image pointer.");
        decodeLayout(CApi::integerOf(layout));  // refused before the file is read
        const std::vector<std::uint8_t> bytes = RLE::Reader(fileName).load(limitsOf(limits));
        decodeTo(bytes, fileName, CApi::integerOf(layout), limits, image);
    });
}

void vantrel_image_free(vantrel_image* image) { ImageFree{}(image); }

vantrel_kind vantrel_decode_into(const uint8_t* data, size_t size, const char* name, vantrel_layout layout,
                                 const vantrel_limits* limits, uint8_t* pixels, size_t stride, uint8_t* mask,
                                 size_t mask_stride, vantrel_error** error) {
    const std::string fileName = nameOf(name);
    return CApi::guarded(error, fileName, VANTREL_INVALID_FILE, [&] {
        const Bytes bytes = bytesOf(data, size);
        const RLE::DecodeTarget target{decodeLayout(CApi::integerOf(layout)), pixels, stride, mask, mask_stride};
        sayingWhatItIs(bytes, [&] { return RLE::Reader(fileName).readInto(bytes, target, limitsOf(limits)); });
    });
}

vantrel_kind vantrel_decode_rows(const uint8_t* data, size_t size, const char* name, vantrel_layout layout,
                                 const vantrel_limits* limits, const uint32_t* rows, size_t row_count,
                                 uint8_t* pixels, size_t stride, uint8_t* mask, size_t mask_stride,
                                 vantrel_error** error) {
    const std::string fileName = nameOf(name);
    return CApi::guarded(error, fileName, VANTREL_INVALID_FILE, [&] {
        if (!rows && row_count != 0)
            throw argumentError("No rows given.");
        const Bytes bytes = bytesOf(data, size);
        const RLE::DecodeTarget target{decodeLayout(CApi::integerOf(layout)), pixels, stride, mask, mask_stride};
        sayingWhatItIs(bytes, [&] {
            return RLE::Reader(fileName).readRows(bytes, std::span<const std::uint32_t>(rows, row_count), target,
                                                  limitsOf(limits));
        });
    });
}

}  // extern "C"
