// The encoding side of the C interface: a view of caller memory to RLE bytes
// in memory or in a file.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "capi/Failure.h"
#include "capi/PixelLayout.h"
#include "image/Bitmap.h"
#include "rle/Format.h"
#include "rle/Writer.h"

namespace {

using CApi::argumentError;

// The writer's settings from the caller's options.
struct Settings {
    int storeType;
    int paletteDepth;
    bool quantize;
    bool dither;
};

bool paletted(std::uint32_t storeType) {
    const RLE::Format::StoreType* type = RLE::Format::findStoreType(storeType);
    return type && type->paletted;
}

Settings settle(const vantrel_encode_options* options) {
    if (!options) throw argumentError("No encoding options.");
    Settings settings{static_cast<int>(options->store_type),
                      options->palette_depth == 0 ? 32 : static_cast<int>(options->palette_depth), false,
                      options->dither != 0};
    switch (options->palette_mode) {
    case VANTREL_PALETTE_EXACT: break;
    case VANTREL_PALETTE_OCTREE: settings.quantize = true; break;
    case VANTREL_PALETTE_QUANTIZE:
    case VANTREL_PALETTE_AUTO:
        if (paletted(options->store_type))
            throw RLE::Error(RLE::ErrorKind::Unsupported, "Palette mode not available yet.");
        break;
    default: throw argumentError("Unknown palette mode.");
    }
    return settings;
}

RLE::auto_array<RLE::Color> paletteOf(const vantrel_view& view) {
    if (!view.palette || view.palette_size == 0 || view.palette_size > 256)
        throw argumentError("An indexed view needs a palette of 1 to 256 entries.");
    RLE::auto_array<RLE::Color> palette(new RLE::Color[256]);
    for (std::uint32_t i = 0; i < view.palette_size; ++i) {
        const std::uint8_t* entry = view.palette + 4 * i;
        palette[i] = RLE::Color(entry[3], entry[0], entry[1], entry[2]);
    }
    return palette;
}

// One plane of the view copied into rows of exactly the pixels.
RLE::auto_array<unsigned char> copyPlane(const vantrel_view& view, const std::uint8_t* plane,
                                         std::size_t stride, std::size_t pixelBytes, bool convert) {
    const std::size_t planeSize = CApi::planeBytes(view.width, view.height, pixelBytes, stride);
    if (!plane && planeSize != 0) throw argumentError("No pixels.");
    const std::size_t row = view.width * pixelBytes;
    RLE::auto_array<unsigned char> copy(new unsigned char[CApi::planeBytes(view.width, view.height, pixelBytes, row)]);
    for (std::uint32_t y = 0; y < view.height; ++y) {
        if (convert)
            CApi::convertRow(plane + y * stride, copy.get() + y * row, view.width, view.layout);
        else
            std::memcpy(copy.get() + y * row, plane + y * stride, row);
    }
    return copy;
}

std::unique_ptr<RLE::Bitmap> recordOf(const vantrel_view* view) {
    if (!view) throw argumentError("No view.");
    const std::size_t pixelBytes = CApi::bytesPerPixel(view->layout);
    if (view->layout == VANTREL_INDEXED_ALPHA8)
        throw RLE::Error(RLE::ErrorKind::Unsupported, "Indexed encoding with opacity is not available yet.");
    // The record's strides are signed 32-bit numbers.
    if (view->width > RLE::Format::maxWidth) throw RLE::Error(RLE::ErrorKind::TooLarge, "Image too large.");
    const bool indexed = view->layout == VANTREL_INDEXED8;
    RLE::auto_array<RLE::Color> palette = indexed ? paletteOf(*view) : RLE::auto_array<RLE::Color>();
    RLE::auto_array<unsigned char> pixels = copyPlane(*view, view->pixels, view->stride, pixelBytes, !indexed);
    RLE::auto_array<unsigned char> mask =
        view->mask ? copyPlane(*view, view->mask, view->mask_stride, 1, false) : RLE::auto_array<unsigned char>();
    const auto width = static_cast<std::int32_t>(view->width);
    return std::make_unique<RLE::Bitmap>(
        view->width, view->height, indexed ? RLE::PixelFormat::Indexed8Bpp : RLE::PixelFormat::Argb32Bpp,
        std::move(pixels), width * static_cast<std::int32_t>(pixelBytes), std::move(palette),
        static_cast<std::uint16_t>(indexed ? view->palette_size : 0), std::move(mask), view->mask ? width : 0,
        std::string());
}

}  // namespace

extern "C" {

vantrel_kind vantrel_encode(const vantrel_view* view, const vantrel_encode_options* options, uint8_t** out,
                            size_t* out_size, vantrel_error** error) {
    if (out) *out = nullptr;
    if (out_size) *out_size = 0;
    return CApi::guarded(error, "", VANTREL_INVALID_ARGUMENT, [&] {
        if (!out || !out_size) throw argumentError("No output pointer.");
        const Settings settings = settle(options);
        const std::unique_ptr<RLE::Bitmap> record = recordOf(view);
        const std::vector<std::uint8_t> bytes =
            RLE::Writer(*record, "", settings.storeType, settings.dither, settings.quantize, settings.paletteDepth)
                .writeToMemory();
        auto* buffer = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
        if (!buffer) throw std::bad_alloc();
        std::memcpy(buffer, bytes.data(), bytes.size());
        *out = buffer;
        *out_size = bytes.size();
    });
}

vantrel_kind vantrel_write_file(const char* path, const vantrel_view* view, const vantrel_encode_options* options,
                                vantrel_error** error) {
    const std::string fileName = path ? path : "";
    return CApi::guarded(error, fileName, VANTREL_INVALID_ARGUMENT, [&] {
        if (!path) throw argumentError("No path.");
        const Settings settings = settle(options);
        const std::unique_ptr<RLE::Bitmap> record = recordOf(view);
        RLE::Writer(*record, fileName, settings.storeType, settings.dither, settings.quantize, settings.paletteDepth)
            .write();
    });
}

void vantrel_free(void* buffer) { std::free(buffer); }

}  // extern "C"
