/*
 * Turns one image into the RGBA bytes that a palette method would put on screen, then scores such
 * bytes against the original. The file-based methods encode in memory and decode again through
 * readBack, or run pngquant and load its PNG, while the in-process ones look each index up in the
 * palette themselves. The RGBA results have four bytes per pixel in the original's row order,
 * which compositePsnr and flatGrain rely on when they walk both images with one index. Failures of
 * libimagequant or pngquant surface as std::runtime_error.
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

// Wraps the bitmap's pixels without copying them, four BGRA bytes read as one Color, so the image
// must outlive the view.
RLE::PixelView viewOf(const Image& image) {
    return {image.width, image.height, reinterpret_cast<const RLE::Color*>(image.bitmap->data.get()),
            image.width, nullptr, 0};
}

// One deleter for the three libimagequant handles; the pointer type picks the overload.
struct LiqFree {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
};

}  // namespace

std::vector<std::uint8_t> readBack(const Image& image, const std::vector<std::uint8_t>& file) {
    // The output is sized from the original but the loops follow the decoded bitmap, so the file
    // must decode to the image's own dimensions.
    const std::unique_ptr<RLE::Bitmap> read = RLE::Reader("portrait").read(file);
    std::vector<std::uint8_t> rgba(image.rgba.size());
    for (std::uint32_t y = 0; y < read->height; ++y) {
        const unsigned char* row = read->data.get() + std::size_t{y} * read->stride;
        for (std::uint32_t x = 0; x < read->width; ++x) {
            std::uint8_t* out = &rgba[(std::size_t{y} * image.width + x) * 4];
            // The bitmap stores blue, green, red, alpha, so bytes 0 and 2 change places.
            out[0] = row[4 * x + 2];
            out[1] = row[4 * x + 1];
            out[2] = row[4 * x];
            out[3] = row[4 * x + 3];
        }
    }
    return rgba;
}

std::vector<std::uint8_t> octreeShown(const Image& image, bool dither) {
    return readBack(image, RLE::Writer(*image.bitmap, "portrait", 9, dither, true, 32).writeToMemory());
}

std::vector<std::uint8_t> quantizedFile(const Image& image, int type, bool dither) {
    const RLE::WriteOptions options{type, dither, RLE::PaletteMode::Quantize, 32, {}, nullptr};
    return RLE::Writer(RLE::viewOf(*image.bitmap), "portrait", options).writeToMemory();
}

RLE::RemappedImage builderRemap(const Image& image, bool dither) {
    // The palette comes from this image alone and is rebuilt per call, so a benchmark of this
    // function times building as well as remapping.
    RLE::PaletteBuilder builder(32);
    builder.add(viewOf(image));
    return RLE::Remapper(builder.build()).remap(viewOf(image), dither);
}

std::vector<std::uint8_t> builderShown(const Image& image, bool dither) {
    RLE::PaletteBuilder builder(32);
    builder.add(viewOf(image));
    const RLE::Palette palette = builder.build();
    const RLE::RemappedImage remapped = RLE::Remapper(palette).remap(viewOf(image), dither);
    // Starts at zero because the loop leaves pixels of opacity 0 untouched: they end up as
    // transparent black, whatever index they carry.
    std::vector<std::uint8_t> rgba(image.rgba.size(), 0);
    for (std::size_t i = 0; i < remapped.indices.size(); ++i) {
        if (remapped.opacity[i] == 0) continue;
        const RLE::Color e = palette.entries[remapped.indices[i]];
        // Full opacity stays exactly 255; other values go through the 5-bit rounding, so the loss
        // of the file format shows in the score.
        const std::uint8_t shownOpacity = remapped.opacity[i] == 255 ? 255
            : static_cast<std::uint8_t>(RLE::Format::expand5(RLE::Format::round5(remapped.opacity[i])));
        const std::uint8_t px[4] = {e.red, e.green, e.blue, shownOpacity};
        std::copy(px, px + 4, &rgba[i * 4]);
    }
    return rgba;
}

std::vector<std::uint8_t> libimagequantShown(const Image& image, bool dither, int speed) {
    // Locals are destroyed in reverse order, so the result goes first, then the image, then the
    // attributes. The image reads the caller's RGBA buffer in place, and gamma 0 selects the
    // library's default.
    std::unique_ptr<liq_attr, LiqFree> attr(liq_attr_create());
    liq_set_speed(attr.get(), speed);
    std::unique_ptr<liq_image, LiqFree> input(liq_image_create_rgba(
        attr.get(), image.rgba.data(), static_cast<int>(image.width), static_cast<int>(image.height), 0));
    // The C call hands the result out through a plain pointer, which gets its owner only once the
    // call has succeeded.
    liq_result* raw = nullptr;
    if (!input || liq_image_quantize(input.get(), attr.get(), &raw) != LIQ_OK)
        throw std::runtime_error("liq_image_quantize failed");
    std::unique_ptr<liq_result, LiqFree> result(raw);
    // The level has to be set before remapping, since that is the step that dithers.
    liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
    std::vector<std::uint8_t> indices(image.pixels());
    if (liq_write_remapped_image(result.get(), input.get(), indices.data(), indices.size()) != LIQ_OK)
        throw std::runtime_error("liq_write_remapped_image failed");
    // Fetched after remapping, because remapping may still refine the palette. The result owns it,
    // so it is valid only while result lives.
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
    // --force lets one scratch path be used again and again; without it pngquant refuses to
    // overwrite an existing output. Dithering is the program's default, so only its absence needs
    // a flag.
    const std::string command = std::string("pngquant --speed 4 --force ") + (dither ? "" : "--nofs ") +
                                "--output '" + output.string() + "' -- '" + png.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
    Image result;
    if (!loadPng(output, result)) throw std::runtime_error("unreadable pngquant output " + output.string());
    return result.rgba;
}

double compositePsnr(const Image& original, std::span<const std::uint8_t> shown) {
    double squares = 0;
    for (double background : {0.0, 128.0, 255.0})
        for (std::size_t i = 0; i < original.rgba.size(); i += 4) {
            // Opacity weighs each colour, so the colour hidden under a fully transparent pixel
            // never counts. Opaque white shown at opacity 128 is off by 127 over black and by 0
            // over white, which is why several backgrounds are needed.
            const double a = original.rgba[i + 3] / 255.0, b = shown[i + 3] / 255.0;
            for (int k = 0; k < 3; ++k) {
                const double d = (original.rgba[i + k] * a + background * (1 - a)) -
                                 (shown[i + k] * b + background * (1 - b));
                squares += d * d;
            }
        }
    // Nine squared errors per pixel: three backgrounds times three channels.
    const double mse = squares / (9.0 * static_cast<double>(original.pixels()));
    // Identical images would divide by zero, hence the fixed 99. A mean squared error of 1 gives
    // about 48.13 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

std::vector<std::uint8_t> withFiveBitOpacity(std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> out(rgba.begin(), rgba.end());
    // Starting at 3 in steps of 4 touches the opacity bytes alone.
    for (std::size_t i = 3; i < out.size(); i += 4)
        out[i] = static_cast<std::uint8_t>(RLE::Format::expand5(RLE::Format::round5(out[i])));
    return out;
}

namespace {

// Luma composited over grey, as a viewer of the picture on a neutral page sees it.
std::vector<double> lumaOverGrey(std::span<const std::uint8_t> rgba) {
    std::vector<double> luma(rgba.size() / 4);
    for (std::size_t i = 0; i < luma.size(); ++i) {
        const double a = rgba[4 * i + 3] / 255.0;
        const auto over = [&](int k) { return rgba[4 * i + k] * a + 128 * (1 - a); };
        // The weights add up to 1, so a fully transparent pixel comes out as the grey itself, 128.
        luma[i] = 0.299 * over(0) + 0.587 * over(1) + 0.114 * over(2);
    }
    return luma;
}

}  // namespace

double flatGrain(const Image& original, std::span<const std::uint8_t> shown) {
    constexpr int radius = 2;
    constexpr double flatLimit = 2.0;
    const std::vector<double> source = lumaOverGrey(original.rgba), result = lumaOverGrey(shown);
    const auto w = static_cast<int>(original.width), h = static_cast<int>(original.height);
    double sum = 0;
    std::size_t count = 0;
    // Only pixels with a whole 5x5 window inside the image are visited; an image under 5 pixels
    // wide or high has none and yields -1.
    for (int y = radius; y + radius < h; ++y)
        for (int x = radius; x + radius < w; ++x) {
            double s1 = 0, s2 = 0, e1 = 0, e2 = 0;
            bool opaque = true;
            for (int dy = -radius; dy <= radius && opaque; ++dy)
                for (int dx = -radius; dx <= radius; ++dx) {
                    const std::size_t i = std::size_t(y + dy) * original.width + std::size_t(x + dx);
                    // One pixel that isn't opaque rules the window out. The sums are then
                    // incomplete, but the test below skips them.
                    opaque = opaque && original.rgba[4 * i + 3] == 255;
                    const double e = result[i] - source[i];
                    s1 += source[i];
                    s2 += source[i] * source[i];
                    e1 += e;
                    e2 += e * e;
                }
            constexpr double n = (2 * radius + 1) * (2 * radius + 1);
            // Variance as the mean of squares minus the square of the mean, compared with the
            // squared limit to spare a root. A ramp rising by 1 per column has variance 2 and
            // passes; one rising by 2 has 8, above 4, and is skipped.
            if (!opaque || s2 / n - (s1 / n) * (s1 / n) > flatLimit * flatLimit) continue;
            // A uniform shift is not grain: a window 3 too bright throughout gives 9 - 3 * 3 = 0.
            // Rounding can push the difference just below zero, where the root would be NaN, hence
            // the max.
            sum += std::sqrt(std::max(e2 / n - (e1 / n) * (e1 / n), 0.0));
            ++count;
        }
    return count == 0 ? -1 : sum / static_cast<double>(count);
}

}  // namespace bench
