#include "Png.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace cli {

namespace {

// Pictures beyond this many bytes of decoded RGBA are refused before any
// allocation, so a small file cannot announce a picture that exhausts memory.
constexpr std::size_t maxDecodedBytes = std::size_t{1} << 30;
constexpr std::uint32_t maxSide = 1u << 20;
constexpr char descriptionKeyword[] = "Description";

struct ContextDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

void check(int err) {
    if (err != 0) throw std::runtime_error(std::string("PNG: ") + spng_strerror(err));
}

struct Decoder {
    Context ctx;
    spng_ihdr header{};
};

Decoder openDecoder(std::span<const std::uint8_t> png) {
    Decoder d{Context(spng_ctx_new(0)), {}};
    if (!d.ctx) throw std::runtime_error("PNG: out of memory");
    check(spng_set_image_limits(d.ctx.get(), maxSide, maxSide));
    check(spng_set_png_buffer(d.ctx.get(), png.data(), png.size()));
    check(spng_get_ihdr(d.ctx.get(), &d.header));
    return d;
}

std::vector<std::uint8_t> decodeAs(Decoder& d, int format, int flags) {
    std::size_t size = 0;
    check(spng_decoded_image_size(d.ctx.get(), format, &size));
    if (size > maxDecodedBytes) throw std::runtime_error("PNG: picture too large");
    std::vector<std::uint8_t> out(size);
    check(spng_decode_image(d.ctx.get(), out.data(), out.size(), format, flags));
    return out;
}

// Palette entries as ARGB; entries without a transparency value are opaque.
std::vector<std::uint32_t> readPalette(spng_ctx* ctx) {
    spng_plte plte{};
    check(spng_get_plte(ctx, &plte));
    spng_trns trns{};
    if (spng_get_trns(ctx, &trns) != 0) trns.n_type3_entries = 0;
    std::vector<std::uint32_t> palette(plte.n_entries);
    for (std::uint32_t i = 0; i < plte.n_entries; ++i) {
        const std::uint32_t alpha = i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
        const auto& e = plte.entries[i];
        palette[i] =
            alpha << 24 | std::uint32_t{e.red} << 16 | std::uint32_t{e.green} << 8 | e.blue;
    }
    return palette;
}

// The decoder does not promise that every index names a palette entry;
// later stages look entries up by index, so a stray one is refused here.
void checkIndices(const std::vector<std::uint8_t>& indices, std::size_t paletteSize) {
    for (std::uint8_t index : indices)
        if (index >= paletteSize) throw std::runtime_error("PNG: palette index out of range");
}

std::string readDescription(spng_ctx* ctx) {
    std::uint32_t count = 0;
    if (spng_get_text(ctx, nullptr, &count) != 0 || count == 0) return {};
    std::vector<spng_text> texts(count);
    check(spng_get_text(ctx, texts.data(), &count));
    for (const auto& t : texts)
        if (std::strcmp(t.keyword, descriptionKeyword) == 0) return std::string(t.text, t.length);
    return {};
}

bool isEightBitPalette(const spng_ihdr& h) {
    return h.color_type == SPNG_COLOR_TYPE_INDEXED && h.bit_depth == 8;
}

}  // namespace

PngImage readPngImage(std::span<const std::uint8_t> png) {
    Decoder d = openDecoder(png);
    PngImage image;
    image.width = d.header.width;
    image.height = d.header.height;
    if (isEightBitPalette(d.header)) {
        image.layout = PngImage::Layout::Indexed;
        image.pixels = decodeAs(d, SPNG_FMT_PNG, 0);
        image.palette = readPalette(d.ctx.get());
        checkIndices(image.pixels, image.palette.size());
    } else {
        image.layout = PngImage::Layout::Rgba;
        image.pixels = decodeAs(d, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    }
    image.description = readDescription(d.ctx.get());
    return image;
}

PngImage readPngMask(std::span<const std::uint8_t> png) {
    Decoder d = openDecoder(png);
    PngImage mask;
    mask.width = d.header.width;
    mask.height = d.header.height;
    mask.layout = PngImage::Layout::Grey;
    if (isEightBitPalette(d.header)) {
        mask.pixels = decodeAs(d, SPNG_FMT_PNG, 0);
        checkIndices(mask.pixels, readPalette(d.ctx.get()).size());
    } else if (d.header.color_type == SPNG_COLOR_TYPE_GRAYSCALE && d.header.bit_depth <= 8) {
        mask.pixels = decodeAs(d, SPNG_FMT_G8, 0);
    } else if (d.header.color_type == SPNG_COLOR_TYPE_GRAYSCALE) {
        // 16-bit grey: the high byte of each sample is the 8-bit value.
        const auto wide = decodeAs(d, SPNG_FMT_RAW, 0);
        mask.pixels.resize(wide.size() / 2);
        for (std::size_t i = 0; i < mask.pixels.size(); ++i) mask.pixels[i] = wide[2 * i];
    } else {
        throw std::runtime_error("PNG: a mask must be a greyscale or an 8-bit palette PNG");
    }
    return mask;
}

}  // namespace cli
