/*
 * Picks a repeatable sample of sprite PNGs, decodes each into RGBA bytes plus a BGRA bitmap, and
 * packs the same sprites into square sheets. Callers go through images(), whose function-local
 * statics hold the sets: the sprites load on the first call, whichever set is asked for, and each
 * sheet is packed on its own first request.
 */
#include "Corpus.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace bench {

namespace {

constexpr const char* defaultSpriteDir = "/usr/share/games/wesnoth/1.16/data/core/images/units";
constexpr std::size_t sampleSize = 500;
constexpr std::uint32_t sheetGap = 4;  // transparent pixels between sprites on a sheet

// A variable that is set but empty counts as unset.
std::filesystem::path spriteDir() {
    const char* dir = std::getenv("VANTREL_BENCH_SPRITES");
    return dir && *dir ? dir : defaultSpriteDir;
}

// Every n-th PNG of the sorted list, so the sample is the same in every run.
std::vector<std::filesystem::path> samplePaths() {
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(spriteDir()))
        if (entry.is_regular_file() && entry.path().extension() == ".png") paths.push_back(entry.path());
    if (paths.empty())
        throw std::runtime_error("no sprites in " + spriteDir().string() +
                                 " (install wesnoth-1.16-data or set VANTREL_BENCH_SPRITES)");
    // Directory iteration has no fixed order, so without the sort the sample could differ between
    // machines.
    std::sort(paths.begin(), paths.end());
    std::vector<std::filesystem::path> sample;
    // Whole-number division, held at 1 or more so the loop advances: 1700 files give step 3 and a
    // sample ending at index 1497, while 300 files give step 1 and are all taken.
    const std::size_t step = std::max<std::size_t>(1, paths.size() / sampleSize);
    for (std::size_t i = 0; i < paths.size() && sample.size() < sampleSize; i += step)
        sample.push_back(paths[i]);
    return sample;
}

std::vector<Image> loadCorpus() {
    std::vector<Image> corpus;
    for (const auto& path : samplePaths()) {
        Image image;
        // Files that fail to decode are dropped without replacement, so the corpus can be smaller
        // than the sample.
        if (loadPng(path, image) && image.pixels() > 0) corpus.push_back(std::move(image));
    }
    return corpus;
}

// Overwrites rather than blends, and clips nothing, so the caller must check the fit. On a
// 256-wide sheet, row 2 of a sprite placed at x 10, y 5 starts at byte ((5 + 2) * 256 + 10) * 4 =
// 7208.
void blit(const Image& sprite, std::vector<std::uint8_t>& sheet, std::uint32_t sheetWidth,
          std::uint32_t x, std::uint32_t y) {
    for (std::uint32_t row = 0; row < sprite.height; ++row)
        std::copy_n(sprite.rgba.begin() + std::size_t{row} * sprite.width * 4, sprite.width * 4,
                    sheet.begin() + (std::size_t{y + row} * sheetWidth + x) * 4);
}

// Fills shelves left to right, top to bottom, with the sprites in turn (again
// from the first when all are placed) until no further sprite fits.
Image tileSheet(std::span<const Image> sprites, std::uint32_t size) {
    Image sheet;
    sheet.width = sheet.height = size;
    sheet.rgba.assign(std::size_t{size} * size * 4, 0);
    std::uint32_t x = 0, y = 0, shelfHeight = 0;
    // Misses since the last placement; when they equal the number of sprites, each has been tried
    // in vain and the loop ends. With no sprites it never starts.
    std::size_t misses = 0;
    for (std::size_t i = 0; misses < sprites.size(); ++i) {
        const Image& sprite = sprites[i % sprites.size()];
        if (x + sprite.width > size) {
            x = 0;
            y += shelfHeight + sheetGap;
            shelfHeight = 0;
        }
        if (x + sprite.width > size || y + sprite.height > size) {
            ++misses;
            continue;
        }
        misses = 0;
        blit(sprite, sheet.rgba, size, x, y);
        x += sprite.width + sheetGap;
        shelfHeight = std::max(shelfHeight, sprite.height);
    }
    sheet.bitmap = makeBitmap(size, size, sheet.rgba);
    return sheet;
}

std::vector<Image> oneSheet(std::uint32_t size) {
    std::vector<Image> set;
    // images() finishes loading the corpus before it reaches a sheet, so this nested call finds it
    // ready.
    set.push_back(tileSheet(images(ImageSet::Corpus), size));
    return set;
}

}  // namespace

namespace {

struct PngImageFree {
    void operator()(png_image* image) const { png_image_free(image); }
};

}  // namespace

// After a failure out may be partly filled, so use it only when the result is true.
bool loadPng(const std::filesystem::path& path, Image& out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // Frees libpng's read state on every return path; the png_image itself lives on the stack.
    std::unique_ptr<png_image, PngImageFree> guard(&image);
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format must be chosen before PNG_IMAGE_SIZE, which derives the buffer size from it.
    image.format = PNG_FORMAT_RGBA;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return false;
    out.bitmap = makeBitmap(out.width, out.height, out.rgba);
    return true;
}

// Swaps red and blue, so the bytes 10 20 30 255 become 30 20 10 255. The span must hold width *
// height * 4 bytes; rows are packed without padding.
std::unique_ptr<RLE::Bitmap> makeBitmap(std::uint32_t width, std::uint32_t height,
                                        std::span<const std::uint8_t> rgba) {
    const std::size_t bytes = std::size_t{width} * height * 4;
    RLE::auto_array<unsigned char> data(new unsigned char[bytes]);
    for (std::size_t i = 0; i < bytes; i += 4) {
        data[i] = rgba[i + 2];
        data[i + 1] = rgba[i + 1];
        data[i + 2] = rgba[i];
        data[i + 3] = rgba[i + 3];
    }
    return std::make_unique<RLE::Bitmap>(width, height, RLE::PixelFormat::Argb32Bpp, std::move(data),
                                         static_cast<std::int32_t>(width * 4), std::string());
}

std::span<const Image> images(ImageSet set) {
    // Built once and never changed afterwards.
    static const std::vector<Image> corpus = loadCorpus();
    switch (set) {
        case ImageSet::Corpus: return corpus;
        case ImageSet::Sheet: {
            static const std::vector<Image> sheet = oneSheet(2048);
            return sheet;
        }
        case ImageSet::Tile256: {
            static const std::vector<Image> tile = oneSheet(256);
            return tile;
        }
        case ImageSet::Tile4096: {
            static const std::vector<Image> tile = oneSheet(4096);
            return tile;
        }
    }
    throw std::logic_error("unknown image set");
}

std::string_view setName(ImageSet set) {
    switch (set) {
        case ImageSet::Corpus: return "corpus";
        case ImageSet::Sheet: return "sheet";
        case ImageSet::Tile256: return "256x256";
        case ImageSet::Tile4096: return "4096x4096";
    }
    return "?";
}

std::uint64_t totalPixels(std::span<const Image> images) {
    std::uint64_t total = 0;
    for (const Image& image : images) total += image.pixels();
    return total;
}

}  // namespace bench
