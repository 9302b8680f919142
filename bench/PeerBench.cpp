// The codecs a user would pick instead, on the same pixels: PNG through libpng
// and libspng, QOI, and libimagequant for palettes. Inputs are encoded once,
// outside the timing; each decode allocates its output like Vantrel's does.

#include <libimagequant.h>
#include <png.h>
#include <qoi.h>
#include <spng.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Cases.h"
#include "RleFiles.h"

namespace bench {

namespace {

using Files = std::vector<Bytes>;

// For buffers that spng and QOI allocate with malloc, which must go back through free and not
// delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using MallocBytes = std::unique_ptr<void, FreeDeleter>;

// Describes the input of an encode. The version has to be set before libpng will accept the
// struct, and the pixels themselves are passed separately.
png_image pngHeader(const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = image.width;
    png.height = image.height;
    png.format = PNG_FORMAT_RGBA;
    return png;
}

// The simplified libpng API is called twice with the same arguments: with a null buffer it only
// reports the size needed, then it writes into a buffer of that size.
Bytes libpngEncode(const Image& image) {
    png_image png = pngHeader(image);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.rgba.data(), 0, nullptr))
        throw std::runtime_error(png.message);
    Bytes out(size);
    if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.rgba.data(), 0, nullptr))
        throw std::runtime_error(png.message);
    // The second call sets size to the bytes really written, so the vector is cut to match.
    out.resize(size);
    return out;
}

// Throws on failure instead of returning false as loadPng does, since these files come from
// libpngEncode and a bad one should stop the run.
void libpngDecode(const Bytes& file) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file.data(), file.size()))
        throw std::runtime_error(png.message);
    png.format = PNG_FORMAT_RGBA;
    // A plain new[] leaves the bytes uninitialised; a vector would add the cost of zeroing them to
    // the timing.
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[PNG_IMAGE_SIZE(png)]);
    if (!png_image_finish_read(&png, nullptr, pixels.get(), 0, nullptr))
        throw std::runtime_error(png.message);
    // Keeps the compiler from treating the decoded pixels as unused and dropping work.
    benchmark::DoNotOptimize(pixels.get());
}

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Spng = std::unique_ptr<spng_ctx, SpngFree>;

// spng returns 0 for success, so any other value becomes an exception carrying the library's text.
void check(int spngError) {
    if (spngError) throw std::runtime_error(spng_strerror(spngError));
}

Bytes spngEncode(const Image& image) {
    Spng ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    // Must be set before encoding starts, so that spng collects the PNG in a buffer of its own and
    // needs no output stream.
    check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    check(spng_set_ihdr(ctx.get(), &ihdr));
    // Finalizing writes the closing chunk; without it the PNG would be incomplete.
    check(spng_encode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_PNG,
                            SPNG_ENCODE_FINALIZE));
    std::size_t size = 0;
    int error = 0;
    // Ownership of the buffer passes to the caller here, so it is wrapped before the error is
    // checked.
    MallocBytes buffer(spng_get_png_buffer(ctx.get(), &size, &error));
    check(error);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return Bytes(bytes, bytes + size);
}

// The context reads directly from file, which must stay alive until decoding ends. The buffer has
// to be set before the size is asked for, because the size comes from the PNG header.
void spngDecode(const Bytes& file) {
    Spng ctx(spng_ctx_new(0));
    check(spng_set_png_buffer(ctx.get(), file.data(), file.size()));
    std::size_t size = 0;
    check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size));
    std::unique_ptr<std::uint8_t[]> pixels(new std::uint8_t[size]);
    check(spng_decode_image(ctx.get(), pixels.get(), size, SPNG_FMT_RGBA8, 0));
    benchmark::DoNotOptimize(pixels.get());
}

qoi_desc qoiHeader(const Image& image) {
    return qoi_desc{image.width, image.height, 4, QOI_SRGB};
}

// Hands over QOI's own buffer without copying it and stores its length in size. qoi_encode reports
// failure by returning null.
MallocBytes qoiEncode(const Image& image, int& size) {
    const qoi_desc desc = qoiHeader(image);
    MallocBytes out(qoi_encode(image.rgba.data(), &desc, &size));
    if (!out) throw std::runtime_error("qoi_encode failed");
    return out;
}

// Copies the encoded bytes into a Bytes so they can be kept as decode input; the timed encode
// cases call qoiEncode directly.
Bytes qoiFile(const Image& image) {
    int size = 0;
    MallocBytes out = qoiEncode(image, size);
    const auto* bytes = static_cast<const std::uint8_t*>(out.get());
    return Bytes(bytes, bytes + size);
}

// Asking for 4 channels makes the output RGBA whatever the file's header says. The header is read
// into desc, which is not used further.
void qoiDecode(const Bytes& file) {
    qoi_desc desc{};
    MallocBytes pixels(qoi_decode(file.data(), static_cast<int>(file.size()), &desc, 4));
    if (!pixels) throw std::runtime_error("qoi_decode failed");
    benchmark::DoNotOptimize(pixels.get());
}

struct LiqFree {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

// Quantise to at most 256 colours and remap with dithering, as pngquant does at speed 10.
void libimagequant(const Image& image) {
    // Declared before the image and the result, so it is destroyed after both of them.
    std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
    liq_set_speed(attr.get(), 10);
    std::unique_ptr<liq_image, LiqFree> input(
        liq_image_create_rgba(attr.get(), image.rgba.data(), static_cast<int>(image.width),
                              static_cast<int>(image.height), 0));
    liq_result* raw = nullptr;
    if (!input || liq_image_quantize(input.get(), attr.get(), &raw) != LIQ_OK)
        throw std::runtime_error("liq_image_quantize failed");
    std::unique_ptr<liq_result, LiqFree> result(raw);
    // Has to precede the remap, which does the dithering and is therefore part of the measured
    // time.
    liq_set_dithering_level(result.get(), 1.0f);
    std::unique_ptr<std::uint8_t[]> indices(new std::uint8_t[image.pixels()]);
    if (liq_write_remapped_image(result.get(), input.get(), indices.get(), image.pixels()) != LIQ_OK)
        throw std::runtime_error("liq_write_remapped_image failed");
    benchmark::DoNotOptimize(liq_get_palette(result.get()));
}

// Keeps the order of the images, one file for each. derived calls it once per set and codec.
template <typename Encode>
Files encodeAll(std::span<const Image> set, Encode encode) {
    Files files;
    for (const Image& image : set) files.push_back(encode(image));
    return files;
}

// The codec functions are template arguments, so each codec gets its own instantiation and with it
// its own lambda types. derived keeps one cache per lambda type, which is what keeps libpng's
// files apart from spng's.
template <Bytes (*encode)(const Image&), void (*decode)(const Bytes&)>
void registerCodec(std::string_view codec) {
    for (ImageSet set : allSets) {
        registerCase("decode", set, codec, [](ImageSet s) {
            // The first call encodes the whole set. registerCase makes that call before its timing
            // loop, so the loop measures decoding alone.
            const Files& files = derived<Files>(s, [](auto set) { return encodeAll(set, encode); });
            for (const Bytes& file : files) decode(file);
        });
        registerCase("encode", set, codec, [](ImageSet s) {
            for (const Image& image : images(s)) benchmark::DoNotOptimize(encode(image).data());
        });
    }
}

// Runs during static initialisation and only registers the cases; no image is loaded until a case
// runs.
const bool registered = [] {
    registerCodec<libpngEncode, libpngDecode>("libpng");
    registerCodec<spngEncode, spngDecode>("spng");
    // QOI encodes into its own malloc'd buffer; time that, not a copy of it.
    for (ImageSet set : allSets) {
        // This lambda is a type of its own, so the QOI files get a separate cache as well.
        registerCase("decode", set, "qoi", [](ImageSet s) {
            const Files& files = derived<Files>(s, [](auto set) { return encodeAll(set, qoiFile); });
            for (const Bytes& file : files) qoiDecode(file);
        });
        // The temporary buffer lives until the end of the statement, so freeing it is timed along
        // with the encode.
        registerCase("encode", set, "qoi", [](ImageSet s) {
            int size = 0;
            for (const Image& image : images(s)) benchmark::DoNotOptimize(qoiEncode(image, size).get());
        });
        // What a tool that writes QOI files pays: the encode plus the file.
        registerCase("encode", set, "qoi-file", [](ImageSet s) {
            // Overwritten by each encode, so it gives the length of the current file when
            // writeFile is called.
            int size = 0;
            for (const Image& image : images(s)) {
                const MallocBytes file = qoiEncode(image, size);
                writeFile(scratchPath(), file.get(), static_cast<std::size_t>(size));
            }
        });
        // Has no decode counterpart: it times quantizing and remapping, and produces no file.
        registerCase("encode", set, "libimagequant", [](ImageSet s) {
            for (const Image& image : images(s)) libimagequant(image);
        });
    }
    return true;
}();

}  // namespace

}  // namespace bench
