/*
 * Runs one image through each palette method and turns the result back into plain RGBA bytes, so
 * that compositePsnr can judge them all alike. The in-process methods start from the decoded
 * Image: the octree and the palette builder read its BGRA bitmap, libimagequant its RGBA bytes.
 * pngquantShown instead starts from a PNG path and gets its pixels back through loadPng. Failures
 * reported by libimagequant or the pngquant command are thrown as exceptions.
 */
#include "PaletteMethods.h"

#include <libimagequant.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "quantize/PaletteBuilder.h"
#include "rle/Format.h"
#include "rle/Reader.h"
#include "rle/Writer.h"

namespace bench {

namespace {

// Points straight into the bitmap's data, so the image must outlive the view. The cast relies on
// the packed four-byte pixels that makeBitmap lays out.
RLE::PixelView viewOf(const Image& image) {
    return {image.width, image.height, reinterpret_cast<const RLE::Color*>(image.bitmap->data.get()),
            image.width, nullptr, 0};
}

// One deleter with an overload per handle type, so each unique_ptr picks the matching destroy
// function.
struct LiqFree {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

}  // namespace

// Goes through a complete write and read in memory, so the result includes whatever the file
// format itself does to colour and opacity.
std::vector<std::uint8_t> octreeShown(const Image& image, bool dither) {
    const std::vector<std::uint8_t> file = RLE::Writer(*image.bitmap, "portrait", 9, dither, true, 32).writeToMemory();
    const std::unique_ptr<RLE::Bitmap> read = RLE::Reader("portrait").read(file);
    std::vector<std::uint8_t> rgba(image.rgba.size());
    for (std::uint32_t y = 0; y < read->height; ++y) {
        // Steps by the stride of the bitmap that was read, while the output is packed by the width
        // of the original image; the two sizes have to agree.
        const unsigned char* row = read->data.get() + std::size_t{y} * read->stride;
        for (std::uint32_t x = 0; x < read->width; ++x) {
            std::uint8_t* out = &rgba[(std::size_t{y} * image.width + x) * 4];
            out[0] = row[4 * x + 2];
            out[1] = row[4 * x + 1];
            out[2] = row[4 * x];
            out[3] = row[4 * x + 3];
        }
    }
    return rgba;
}

// Takes the same steps as builderShown up to the remap but skips the conversion to RGBA, so a
// benchmark of it times only palette building and remapping.
RLE::RemappedImage builderRemap(const Image& image, bool dither) {
    RLE::PaletteBuilder builder(32);
    builder.add(viewOf(image));
    return RLE::Remapper(builder.build()).remap(viewOf(image), dither);
}

std::vector<std::uint8_t> builderShown(const Image& image, bool dither) {
    RLE::PaletteBuilder builder(32);
    builder.add(viewOf(image));
    const RLE::Palette palette = builder.build();
    const RLE::RemappedImage remapped = RLE::Remapper(palette).remap(viewOf(image), dither);
    std::vector<std::uint8_t> rgba(image.rgba.size(), 0);
    for (std::size_t i = 0; i < remapped.indices.size(); ++i) {
        // Fully transparent pixels keep the zeros the vector was filled with, and their palette
        // index is not used.
        if (remapped.opacity[i] == 0) continue;
        const RLE::Color e = palette.entries[remapped.indices[i]];
        // Full opacity is passed through as 255; other values take the round trip through 5 bits.
        const std::uint8_t shownOpacity = remapped.opacity[i] == 255 ? 255
            : static_cast<std::uint8_t>(RLE::Format::expand5(RLE::Format::round5(remapped.opacity[i])));
        const std::uint8_t px[4] = {e.red, e.green, e.blue, shownOpacity};
        std::copy(px, px + 4, &rgba[i * 4]);
    }
    return rgba;
}

std::vector<std::uint8_t> libimagequantShown(const Image& image, bool dither, int speed) {
    std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
    liq_set_speed(attr.get(), speed);
    std::unique_ptr<liq_image, LiqFree> input(liq_image_create_rgba(
        attr.get(), image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0));
    liq_result* raw = nullptr;
    if (!input || liq_image_quantize(input.get(), attr.get(), &raw) != LIQ_OK)
        throw std::runtime_error("liq_image_quantize failed");
    // Takes ownership as soon as quantizing has succeeded; until then raw holds nothing to free.
    std::unique_ptr<liq_result, LiqFree> result(raw);
    // Must come before the remap below, which is where the dithering is applied.
    liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
    std::vector<std::uint8_t> indices(image.pixels());
    if (liq_write_remapped_image(result.get(), input.get(), indices.data(), indices.size()) != LIQ_OK)
        throw std::runtime_error("liq_write_remapped_image failed");
    // Fetched after the remap, because remapping can still adjust the palette colours.
    const liq_palette* palette = liq_get_palette(result.get());
    std::vector<std::uint8_t> rgba(image.rgba.size());
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const liq_color c = palette->entries[indices[i]];
        const std::uint8_t px[4] = {c.r, c.g, c.b, c.a};
        std::copy(px, px + 4, &rgba[i * 4]);
    }
    return rgba;
}

std::vector<std::uint8_t> pngquantShown(const std::filesystem::path& png, bool dither,
                                        const std::filesystem::path& output) {
    // The --force option lets a repeated run overwrite its earlier output, and the -- ends the
    // options before the input path.
    const std::string command = std::string("pngquant --speed 4 --force ") + (dither ? "" : "--nofs ") +
                                "--output '" + output.string() + "' -- '" + png.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    Image result;
    if (!loadPng(output, result)) throw std::runtime_error("unreadable pngquant output " + output.string());
    return result.rgba;
}

// Both buffers must have the same size. Weighting by alpha means the hidden colour of a fully
// transparent pixel does not count: with a at 0 only the background remains.
double compositePsnr(const Image& original, std::span<const std::uint8_t> shown) {
    double squares = 0;
    for (double background : {0.0, 128.0, 255.0})
        for (std::size_t i = 0; i < original.rgba.size(); i += 4) {
            const double a = original.rgba[i + 3] / 255.0, b = shown[i + 3] / 255.0;
            for (int k = 0; k < 3; ++k) {
                const double d = (original.rgba[i + k] * a + background * (1 - a)) -
                                 (shown[i + k] * b + background * (1 - b));
                squares += d * d;
            }
        }
    // Nine terms per pixel, three backgrounds times three channels. If every term is off by 1, the
    // mean is 1 and the result is 10 * log10(65025), about 48.13 dB.
    const double mse = squares / (9.0 * static_cast<double>(original.pixels()));
    // Identical composites would divide by zero, hence the fixed 99.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace bench
