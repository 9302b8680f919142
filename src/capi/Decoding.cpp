// The decoding side of the C interface: probe, decode into library or caller
// memory, read a file.
#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "capi/Failure.h"
#include "rle/FileInput.h"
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

RLE::Limits limitsOf(const vantrel_limits* limits) {
    return limits ? RLE::Limits{limits->max_pixels, limits->max_input_bytes} : RLE::Limits{};
}

RLE::PixelLayout decodeLayout(vantrel_layout layout) {
    switch (layout) {
    case VANTREL_BGRA8: return RLE::PixelLayout::Bgra8;
    case VANTREL_RGBA8: return RLE::PixelLayout::Rgba8;
    case VANTREL_INDEXED_ALPHA8: return RLE::PixelLayout::IndexedAlpha8;
    case VANTREL_INDEXED8: throw argumentError("VANTREL_INDEXED8 is a layout for encoding only.");
    default: break;
    }
    throw argumentError("Unknown pixel layout.");
}

// Fills info, whose bytes are all zero, with what the header says.
void fillInfo(vantrel_info& info, const RLE::HeaderInfo& header) {
    info.width = header.width;
    info.height = header.height;
    info.store_type = header.storeType;
    info.palette_depth = static_cast<std::uint32_t>(header.paletteDepth);
    info.color_count = header.colorCount;
    info.has_mask = header.hasMask ? 1 : 0;
    const std::size_t length = std::min(header.description.size(), sizeof info.description - 1);
    std::memcpy(info.description, header.description.data(), length);
    // Blue, green, red, team colour in; red, green, blue, team colour out:
    // one copy, then blue and red trade places, a word at a time (a palette
    // block always has 256 entries, so the loop's count is fixed and it
    // vectorises). In a word read from memory the entry's first byte sits
    // `low` bits up and its third 16 bits above that.
    static_assert(sizeof(RLE::Color) == 4 && sizeof info.palette == 4 * 256);
    if (header.palette.size() != 256) return;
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

// A pixel or mask buffer of size bytes, which on a 32-bit machine may be
// beyond what it can address.
std::unique_ptr<std::uint8_t[]> allocate(std::uint64_t size) {
    if (size > std::numeric_limits<std::size_t>::max())
        throw RLE::Error(RLE::ErrorKind::TooLarge, "Image too large.");
    return std::unique_ptr<std::uint8_t[]>(new std::uint8_t[static_cast<std::size_t>(size)]);
}

// Planes of a new image for what the header says: layout-sized pixels and,
// for a file with a mask plane, one byte a pixel.
RLE::DecodeTarget allocateFor(ImageHolder& image, const RLE::HeaderInfo& header, RLE::PixelLayout layout) {
    const std::uint64_t row = std::uint64_t{header.width} * RLE::bytesPerPixel(layout);
    image.pixelBuffer = allocate(row * header.height);
    image.pixels = image.pixelBuffer.get();
    image.stride = static_cast<std::size_t>(row);  // fits: the buffer's size does
    if (header.hasMask) {
        image.maskBuffer = allocate(std::uint64_t{header.width} * header.height);
        image.mask = image.maskBuffer.get();
        image.mask_stride = header.width;
    }
    return {layout, image.pixels, image.stride, image.mask, image.mask_stride};
}

// One pass over the file: the reader settles everything that can refuse it
// before the image and its buffers are allocated for what its header says.
std::unique_ptr<ImageHolder> decodeImage(Bytes bytes, const std::string& name, vantrel_layout layout,
                                         const vantrel_limits* limits) {
    const RLE::PixelLayout pixelLayout = decodeLayout(layout);
    std::unique_ptr<ImageHolder> image;
    const RLE::HeaderInfo header = RLE::Reader(name).readInto(
        bytes,
        [&image, pixelLayout](const RLE::HeaderInfo& checked) {
            image = std::make_unique<ImageHolder>();
            return allocateFor(*image, checked, pixelLayout);
        },
        limitsOf(limits));
    fillInfo(image->info, header);
    image->layout = layout;
    return image;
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
        const RLE::HeaderInfo header = RLE::Reader(fileName).probe(bytesOf(data, size));
        *info = vantrel_info{};
        fillInfo(*info, header);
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
    return CApi::guarded(error, fileName, VANTREL_IO, [&] {
        if (!path) throw argumentError("No path.");
        if (!image) throw argumentError("No image pointer.");
        decodeLayout(layout);  // refused before the file is read
        const std::vector<std::uint8_t> bytes = RLE::readWholeFile(fileName, limitsOf(limits).maxInputBytes);
        decodeTo(bytes, fileName, layout, limits, image);
    });
}

void vantrel_image_free(vantrel_image* image) { delete static_cast<ImageHolder*>(image); }

vantrel_kind vantrel_decode_into(const uint8_t* data, size_t size, const char* name, vantrel_layout layout,
                                 const vantrel_limits* limits, uint8_t* pixels, size_t stride, uint8_t* mask,
                                 size_t mask_stride, vantrel_error** error) {
    const std::string fileName = nameOf(name);
    return CApi::guarded(error, fileName, VANTREL_INVALID_FILE, [&] {
        RLE::Reader(fileName).readInto(bytesOf(data, size),
                                       RLE::DecodeTarget{decodeLayout(layout), pixels, stride, mask, mask_stride},
                                       limitsOf(limits));
    });
}

}  // extern "C"
