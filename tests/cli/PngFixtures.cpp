/*
 * Turns small pictures held in memory into PNG files and reads PNG files back as pictures.
 * Pictures in the tool's own form go through the tool's writer, while raw rows and palettes go
 * straight to libspng, which encodes into memory before the bytes reach the disk. Reading uses the
 * tool's reader, and palette pictures can then be expanded so that a test compares plain RGBA
 * bytes.
 */
#include "PngFixtures.h"

#include <spng.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "support/TempDir.h"

namespace vtest {

namespace {

// libspng reports success as 0; throwing on the rest stops a test at the call that failed.
void check(int err) {
    if (err != 0) throw std::runtime_error(spng_strerror(err));
}

}  // namespace

void writePngFile(const std::filesystem::path& path, const cli::PngImage& image) {
    writeFile(path, cli::writePng(image));
}

void writeRawPng(const std::filesystem::path& path, const RawPng& png) {
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER),
                                                       spng_ctx_free);
    // Has to be set before encoding, since spng_get_png_buffer below can hand out only a PNG that
    // was encoded into memory.
    check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
    spng_ihdr header{};
    header.width = png.width;
    header.height = png.height;
    header.bit_depth = png.bitDepth;
    header.color_type = png.colorType;
    check(spng_set_ihdr(ctx.get(), &header));

    if (!png.palette.empty()) {
        // Each ARGB value is split over two chunks: 0x80FF0000 becomes the entry 255, 0, 0 and the
        // alpha 128. libspng's tables have 256 places, the most a palette may fill.
        spng_plte plte{};
        spng_trns trns{};
        plte.n_entries = static_cast<std::uint32_t>(png.palette.size());
        trns.n_type3_entries = plte.n_entries;
        for (std::size_t i = 0; i < png.palette.size(); ++i) {
            const std::uint32_t c = png.palette[i];
            plte.entries[i] = {static_cast<std::uint8_t>(c >> 16),
                               static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c), 0};
            trns.type3_alpha[i] = static_cast<std::uint8_t>(c >> 24);
        }
        check(spng_set_plte(ctx.get(), &plte));
        check(spng_set_trns(ctx.get(), &trns));
    }
    // The raw format takes the rows as they are to be stored, so their length must match the size,
    // colour type and bit depth in the header. Finalizing writes the end chunk.
    check(spng_encode_image(ctx.get(), png.rows.data(), png.rows.size(), SPNG_FMT_RAW,
                            SPNG_ENCODE_FINALIZE));
    std::size_t size = 0;
    int err = 0;
    // The caller owns the buffer libspng hands out and must release it with free, hence the
    // deleter.
    std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &size, &err),
                                                       &std::free);
    check(err);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    writeFile(path, Bytes(bytes, bytes + size));
}

void writePalettePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                     const std::vector<std::uint8_t>& indices,
                     const std::vector<std::uint32_t>& paletteArgb) {
    // At 8 bits an index fills a whole byte, so the indices already are the stored rows.
    writeRawPng(path, {width, height, SPNG_COLOR_TYPE_INDEXED, 8, indices, paletteArgb});
}

cli::PngImage readPngAsRgba(std::span<const std::uint8_t> png) {
    cli::PngImage image = cli::readPngImage(png);
    // A picture in another layout, Grey included, is returned unchanged, not widened to RGBA.
    if (image.layout != cli::PngImage::Layout::Indexed) return image;
    std::vector<std::uint8_t> rgba;
    for (std::uint8_t index : image.pixels) {
        // An index beyond the palette throws here instead of reading past its end.
        const std::uint32_t argb = image.palette.at(index);
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(argb >> 16), static_cast<std::uint8_t>(argb >> 8),
                                 static_cast<std::uint8_t>(argb), static_cast<std::uint8_t>(argb >> 24)});
    }
    image.layout = cli::PngImage::Layout::Rgba;
    image.pixels = std::move(rgba);
    image.palette.clear();
    return image;
}

cli::PngImage readPngFile(const std::filesystem::path& path) { return readPngAsRgba(readFile(path)); }

cli::PngImage readPngFileAsIs(const std::filesystem::path& path) {
    return cli::readPngImage(readFile(path));
}

cli::PngImage readMaskFile(const std::filesystem::path& path) {
    return cli::readPngMask(readFile(path)).plane;
}

cli::PngImage rgbaImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
    cli::PngImage image;
    image.width = width;
    image.height = height;
    image.layout = cli::PngImage::Layout::Rgba;
    image.pixels = std::move(rgba);
    return image;
}

cli::PngImage greyImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> grey) {
    // Works because rgbaImage stores the bytes without checking them against the layout; grey
    // needs one byte per pixel.
    cli::PngImage image = rgbaImage(width, height, std::move(grey));
    image.layout = cli::PngImage::Layout::Grey;
    return image;
}

cli::PngImage sprite(std::uint32_t seed, std::uint32_t colours) {
    const std::uint32_t width = 16, height = 12;
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const bool border = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // Picks one of `colours` values, which must not be 0. With seed 1 and 8 colours, the
            // pixel at 1, 1 has k = 49 % 8 = 1 and the colour 30, 53, 248.
            const std::uint32_t k = (x * 31 + y * 17 + seed) % colours;
            if (border)
                rgba.insert(rgba.end(), {0, 0, 0, 0});
            else
                rgba.insert(rgba.end(), {static_cast<std::uint8_t>(k * 29 + seed),
                                         static_cast<std::uint8_t>(k * 53),
                                         static_cast<std::uint8_t>(255 - k * 7), 255});
        }
    return rgbaImage(width, height, std::move(rgba));
}

}  // namespace vtest
