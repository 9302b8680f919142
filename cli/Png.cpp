#include "Png.h"

#include "ImageLimits.h"
#include "InputFile.h"
#include "PngRows.h"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>

namespace cli {

namespace {

constexpr std::uint32_t maxSide = 1u << 20;
// Ancillary chunks are kept in memory by the decoder; none of ours is large.
constexpr std::size_t maxChunkBytes = std::size_t{16} << 20;
constexpr std::size_t maxChunkCacheBytes = std::size_t{64} << 20;
// Rows are decoded one at a time into a buffer that grows with them, so a
// file that ends early never costs the whole picture it announced.
constexpr std::size_t firstReserve = std::size_t{16} << 20;
constexpr std::size_t signatureSize = 8;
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

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

bool isTextChunk(const std::uint8_t* type) {
    return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 ||
           std::memcmp(type, "iTXt", 4) == 0;
}

// The file without its text chunks, which encoding never uses: the decoder
// would inflate every compressed one. Each chunk carries its own checksum,
// so the others stay valid; whatever cannot be a whole chunk is kept as it
// is for the decoder to report.
Bytes withoutText(std::span<const std::uint8_t> png) {
    Bytes kept(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(
                                              std::min(png.size(), signatureSize)));
    std::size_t at = kept.size();
    while (png.size() - at >= 12) {
        const std::uint64_t whole = std::uint64_t{bigEndian32(&png[at])} + 12;
        if (whole > png.size() - at) break;
        if (!isTextChunk(&png[at + 4]))
            kept.insert(kept.end(), png.begin() + static_cast<std::ptrdiff_t>(at),
                        png.begin() + static_cast<std::ptrdiff_t>(at + whole));
        at += static_cast<std::size_t>(whole);
    }
    kept.insert(kept.end(), png.begin() + static_cast<std::ptrdiff_t>(at), png.end());
    return kept;
}

// The text of an uncompressed "Description" chunk, found without the decoder
// and without inflating anything; empty when there is none.
std::string plainDescription(std::span<const std::uint8_t> png) {
    constexpr std::size_t keywordBytes = sizeof descriptionKeyword;  // with its 0
    for (std::size_t at = std::min(png.size(), signatureSize); png.size() - at >= 12;) {
        const std::uint64_t length = bigEndian32(&png[at]);
        if (length + 12 > png.size() - at) break;
        const std::uint8_t* data = &png[at + 8];
        if (std::memcmp(&png[at + 4], "tEXt", 4) == 0 && length >= keywordBytes &&
            std::memcmp(data, descriptionKeyword, keywordBytes) == 0)
            return std::string(reinterpret_cast<const char*>(data) + keywordBytes,
                               static_cast<std::size_t>(length) - keywordBytes);
        at += static_cast<std::size_t>(length) + 12;
    }
    return {};
}

Decoder openDecoder(std::span<const std::uint8_t> png, std::uint64_t maxPixels) {
    // A picture beyond the limit is told so in the limit's words, whatever
    // its size, before the decoder's own checks of the header.
    if (const auto size = pngDimensions(png)) checkPixels(size->first, size->second, maxPixels);
    Decoder d{Context(spng_ctx_new(0)), {}};
    if (!d.ctx) throw std::bad_alloc();
    check(spng_set_image_limits(d.ctx.get(), maxSide, maxSide));
    check(spng_set_chunk_limits(d.ctx.get(), maxChunkBytes, maxChunkCacheBytes));
    check(spng_set_png_buffer(d.ctx.get(), png.data(), png.size()));
    check(spng_get_ihdr(d.ctx.get(), &d.header));
    checkPixels(d.header.width, d.header.height, maxPixels);
    return d;
}

// Decodes row by row; interlaced pictures come in passes that revisit rows,
// which is why each row is decoded in its place in the growing buffer.
std::vector<std::uint8_t> decodeAs(Decoder& d, int format, int flags) {
    std::size_t size = 0;
    check(spng_decoded_image_size(d.ctx.get(), format, &size));
    const std::size_t rowBytes = d.header.height == 0 ? 0 : size / d.header.height;
    check(spng_decode_image(d.ctx.get(), nullptr, 0, format, flags | SPNG_DECODE_PROGRESSIVE));
    std::vector<std::uint8_t> out;
    out.reserve(std::min(size, firstReserve));
    for (int err = 0; err != SPNG_EOI;) {
        spng_row_info row{};
        check(spng_get_row_info(d.ctx.get(), &row));
        const std::size_t end = (std::size_t{row.row_num} + 1) * rowBytes;
        if (out.size() < end) out.resize(end);
        err = spng_decode_row(d.ctx.get(), out.data() + end - rowBytes, rowBytes);
        if (err != SPNG_EOI) check(err);
    }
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

// Rows of 1, 2 or 4-bit samples, packed from the high bits down, one sample
// a byte.
std::vector<std::uint8_t> unpacked(const std::vector<std::uint8_t>& rows, const spng_ihdr& h) {
    if (h.bit_depth == 8) return rows;
    const std::size_t rowBytes = (std::size_t{h.width} * h.bit_depth + 7) / 8;
    const unsigned mask = (1u << h.bit_depth) - 1;
    std::vector<std::uint8_t> out(std::size_t{h.width} * h.height);
    for (std::size_t y = 0; y < h.height; ++y)
        for (std::size_t x = 0; x < h.width; ++x) {
            const std::size_t bit = x * h.bit_depth;
            const unsigned byte = rows[y * rowBytes + bit / 8];
            out[y * h.width + x] = static_cast<std::uint8_t>(byte >> (8 - h.bit_depth - bit % 8) & mask);
        }
    return out;
}

// Palette indices as RGBA pixels through palette, entries of ARGB.
std::vector<std::uint8_t> rgbaOf(const std::vector<std::uint8_t>& indices, const std::vector<std::uint32_t>& palette) {
    std::vector<std::uint8_t> rgba(indices.size() * 4);
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const std::uint32_t e = palette[indices[i]];
        rgba[4 * i] = static_cast<std::uint8_t>(e >> 16);
        rgba[4 * i + 1] = static_cast<std::uint8_t>(e >> 8);
        rgba[4 * i + 2] = static_cast<std::uint8_t>(e);
        rgba[4 * i + 3] = static_cast<std::uint8_t>(e >> 24);
    }
    return rgba;
}

bool isEightBitPalette(const spng_ihdr& h) {
    return h.color_type == SPNG_COLOR_TYPE_INDEXED && h.bit_depth == 8;
}

// The kind of plain PNG the file is (see decodePlainPng), if it is one.
std::optional<PlainPng> plainKind(const Decoder& d) {
    const spng_ihdr& h = d.header;
    if (h.bit_depth != 8 || h.interlace_method != 0) return std::nullopt;
    spng_trns trns{};
    switch (h.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return PlainPng::Rgba;
    case SPNG_COLOR_TYPE_INDEXED: return PlainPng::Indexed;
    case SPNG_COLOR_TYPE_TRUECOLOR:
        if (spng_get_trns(d.ctx.get(), &trns) != 0) return PlainPng::Rgb;
        break;
    default: break;
    }
    return std::nullopt;
}

// A plain PNG in one piece where it decodes so, else row by row. Not where
// text is read: the decoder finds text chunks after the image data only when
// it decodes that.
std::vector<std::uint8_t> decodeFast(std::span<const std::uint8_t> png, Decoder& d, const PngReading& reading,
                                     int format, int flags) {
    if (const std::optional<PlainPng> kind = reading.text ? std::nullopt : plainKind(d))
        if (std::optional<std::vector<std::uint8_t>> pixels = decodePlainPng(png, d.header.width, d.header.height, *kind))
            return std::move(*pixels);
    return decodeAs(d, format, flags);
}

}  // namespace

PngImage readPngImage(std::span<const std::uint8_t> file, const PngReading& reading) {
    const Bytes stripped = reading.text ? Bytes() : withoutText(file);
    const std::span<const std::uint8_t> png = reading.text ? file : stripped;
    Decoder d = openDecoder(png, reading.maxPixels);
    PngImage image;
    image.width = d.header.width;
    image.height = d.header.height;
    if (isEightBitPalette(d.header)) {
        image.layout = PngImage::Layout::Indexed;
        image.pixels = decodeFast(png, d, reading, SPNG_FMT_PNG, 0);
        image.palette = readPalette(d.ctx.get());
        checkIndices(image.pixels, image.palette.size());
    } else if (d.header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        // Held to the rule of 8-bit indices: each must name a palette entry.
        image.layout = PngImage::Layout::Rgba;
        const std::vector<std::uint8_t> indices = unpacked(decodeAs(d, SPNG_FMT_PNG, 0), d.header);
        const std::vector<std::uint32_t> palette = readPalette(d.ctx.get());
        checkIndices(indices, palette.size());
        image.pixels = rgbaOf(indices, palette);
    } else {
        image.layout = PngImage::Layout::Rgba;
        image.pixels = decodeFast(png, d, reading, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    }
    image.description = reading.text ? readDescription(d.ctx.get()) : plainDescription(file);
    return image;
}

namespace {

// The grey levels of a picture in RGBA that has no colour, as if painted
// on black: grey g at opacity a is g * a / 255, rounded, so a transparent
// pixel is 0. A pixel that is visible and not grey refuses the picture.
std::vector<std::uint8_t> greyLevels(const std::vector<std::uint8_t>& rgba, const char* kind) {
    std::vector<std::uint8_t> grey(rgba.size() / 4);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const std::uint8_t* p = &rgba[4 * i];
        if (p[3] != 0 && (p[0] != p[1] || p[1] != p[2]))
            throw std::runtime_error(std::string("PNG: a mask must be grey, and this ") + kind +
                                     " PNG has colours (pixel " + std::to_string(i) +
                                     "); encode --team-from RRGGBB makes a mask from a key colour");
        grey[i] = static_cast<std::uint8_t>((p[0] * p[3] + 127) / 255);
    }
    return grey;
}

const char* colourTypeName(const spng_ihdr& h) {
    switch (h.color_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return "RGB";
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return "RGBA";
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return "grey and alpha";
    default: return "palette";
    }
}

}  // namespace

MaskPlane readPngMask(std::span<const std::uint8_t> file, std::uint64_t maxPixels) {
    const Bytes png = withoutText(file);
    Decoder d = openDecoder(png, maxPixels);
    MaskPlane result;
    PngImage& mask = result.plane;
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
    } else if (d.header.color_type == SPNG_COLOR_TYPE_INDEXED) {
        throw std::runtime_error("PNG: a palette mask must have 8 bits a pixel");
    } else {
        const char* kind = colourTypeName(d.header);
        mask.pixels = greyLevels(decodeAs(d, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS), kind);
        result.taken = std::string("the grey levels of ") + (kind[0] == 'g' ? "a " : "an ") + kind +
                       " PNG without colours (transparent pixels as 0)";
    }
    return result;
}

}  // namespace cli
