// The encoding side of the C interface: a view of caller memory, encoded
// without a copy into RLE bytes in memory or in a file.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "capi/Failure.h"
#include "image/ImageView.h"
#include "policy/Encoding.h"

namespace {

using CApi::argumentError;

// What the writer reads: the caller's memory, with the palette converted to
// the codec's colour order.
struct Source {
    RLE::ImageView view;
    std::array<RLE::Color, 256> palette{};
};

std::ptrdiff_t strideOf(std::size_t stride) {
    if (stride > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        throw argumentError("Stride too large.");
    return static_cast<std::ptrdiff_t>(stride);
}

RLE::ViewFormat formatOf(vantrel_layout layout) {
    switch (layout) {
    case VANTREL_BGRA8: return RLE::ViewFormat::Bgra8;
    case VANTREL_RGBA8: return RLE::ViewFormat::Rgba8;
    case VANTREL_INDEXED_ALPHA8: return RLE::ViewFormat::IndexedAlpha8;
    case VANTREL_INDEXED8: return RLE::ViewFormat::Indexed8;
    default: break;
    }
    throw argumentError("Unknown pixel layout.");
}

void sourceOf(const vantrel_view* view, Source& source) {
    if (!view) throw argumentError("No view.");
    RLE::ImageView& v = source.view;
    v.width = view->width;
    v.height = view->height;
    v.format = formatOf(view->layout);
    v.pixels = view->pixels;
    v.stride = strideOf(view->stride);
    v.mask = view->mask;
    v.maskStride = view->mask ? strideOf(view->mask_stride) : 0;
    if (!v.indexed()) return;
    if (!view->palette || view->palette_size == 0 || view->palette_size > 256)
        throw argumentError("An indexed view needs a palette of 1 to 256 entries.");
    for (std::uint32_t i = 0; i < view->palette_size; ++i) {
        const std::uint8_t* entry = view->palette + 4 * i;
        source.palette[i] = RLE::Color(entry[3], entry[0], entry[1], entry[2]);
    }
    v.palette = source.palette.data();
    v.paletteSize = view->palette_size;
}

// The C modes are the layer's choices, named together.
Policy::EncodeOptions optionsOf(const vantrel_encode_options* options) {
    Policy::EncodeOptions settings;
    settings.storeType = options->store_type;
    settings.dither = options->dither != 0;
    settings.paletteDepth = options->palette_depth == 0 ? 32 : options->palette_depth;
    switch (options->palette_mode) {
    case VANTREL_PALETTE_EXACT: settings.quantize = Policy::Quantize::Never; break;
    case VANTREL_PALETTE_OCTREE: settings.quantizer = Policy::Quantizer::Octree; [[fallthrough]];
    case VANTREL_PALETTE_QUANTIZE: settings.quantize = Policy::Quantize::Always; break;
    case VANTREL_PALETTE_AUTO_OCTREE: settings.quantizer = Policy::Quantizer::Octree; [[fallthrough]];
    case VANTREL_PALETTE_AUTO: settings.quantize = Policy::Quantize::Auto; break;
    default: throw argumentError("Unknown palette mode.");
    }
    return settings;
}

// Runs encode(view, settings).
template <typename Encode>
void encodeView(const vantrel_view* view, const vantrel_encode_options* options, Encode&& encode) {
    if (!options) throw argumentError("No encoding options.");
    Source source;
    sourceOf(view, source);
    encode(source.view, optionsOf(options));
}

}  // namespace

extern "C" {

vantrel_kind vantrel_encode(const vantrel_view* view, const vantrel_encode_options* options, uint8_t** out,
                            size_t* out_size, vantrel_error** error) {
    if (out) *out = nullptr;
    if (out_size) *out_size = 0;
    return CApi::guarded(error, "", VANTREL_INVALID_ARGUMENT, [&] {
        if (!out || !out_size) throw argumentError("No output pointer.");
        encodeView(view, options, [&](const RLE::ImageView& source, const Policy::EncodeOptions& settings) {
            const std::vector<std::uint8_t> bytes = Policy::encode(source, settings, "").bytes;
            auto* buffer = static_cast<std::uint8_t*>(std::malloc(bytes.size()));
            if (!buffer) throw std::bad_alloc();
            std::memcpy(buffer, bytes.data(), bytes.size());
            *out = buffer;
            *out_size = bytes.size();
        });
    });
}

vantrel_kind vantrel_write_file(const char* path, const vantrel_view* view, const vantrel_encode_options* options,
                                vantrel_error** error) {
    const std::string fileName = path ? path : "";
    return CApi::guarded(error, fileName, VANTREL_IO, [&] {
        if (!path) throw argumentError("No path.");
        encodeView(view, options, [&](const RLE::ImageView& source, const Policy::EncodeOptions& settings) {
            Policy::write(source, settings, fileName);
        });
    });
}

void vantrel_free(void* buffer) { std::free(buffer); }

}  // extern "C"
