/*
 * Runs images through the RLE writer and hands back the results, by way of one scratch file or in
 * memory. Each writeRle call goes to the same path, so encodeRle has to read the file back before
 * the next write replaces it. fewColorImages uses that round trip to bring images down to a
 * palette.
 */
#include "RleFiles.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <unordered_set>

#include "rle/Reader.h"
#include "rle/Writer.h"

namespace bench {

namespace {

class ScratchDir {
public:
    ScratchDir() {
        const std::filesystem::path shm = "/dev/shm";
        const auto base = std::filesystem::is_directory(shm) ? shm : std::filesystem::temp_directory_path();
        // The process id keeps two runs at the same time out of each other's files.
        dir = base / ("vantrel-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        file = (dir / "image.rle").string();
    }
    ~ScratchDir() {
        // With an error code the removal reports failure without throwing, which a destructor must
        // not do.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    // A copy would remove the directory while the other object still names it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path dir;
    std::string file;
};

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Distinct (mask, red, green, blue) of the visible pixels, as the writer samples them.
std::size_t visibleColors(const RLE::Bitmap& image) {
    std::unordered_set<std::uint32_t> colors;
    for (std::uint32_t y = 0; y < image.height; ++y)
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const std::uint8_t* p = image.data.get() + std::size_t{y} * image.stride + std::size_t{x} * 4;
            // The key holds the three colour bytes only. The fourth byte decides whether a pixel
            // counts at all, so pixels that differ just in a non-zero fourth byte are one colour.
            if (p[3] != 0) colors.insert(std::uint32_t{p[0]} | p[1] << 8 | p[2] << 16);
        }
    return colors.size();
}

}  // namespace

void writeFile(const std::string& path, const void* bytes, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file && std::fwrite(bytes, 1, size, file) == size;
    // The file is closed even after a short write, and a failing close counts as a failed write,
    // since buffered bytes may reach the file only then.
    if ((file && std::fclose(file) != 0) || !written) throw std::runtime_error("cannot write " + path);
}

const std::string& scratchPath() {
    // Created on the first call and destroyed at normal program exit, which removes the directory.
    static const ScratchDir scratch;
    return scratch.file;
}

void writeRle(const RLE::Bitmap& image, Encoding encoding) {
    RLE::Writer(image, scratchPath(), encoding.type, encoding.useDithering, encoding.useQuantization,
                paletteDepth)
        .write();
}

Bytes encodeRleInMemory(const RLE::Bitmap& image, Encoding encoding) {
    return RLE::Writer(image, scratchPath(), encoding.type, encoding.useDithering, encoding.useQuantization,
                       paletteDepth)
        .writeToMemory();
}

Bytes encodeRle(const RLE::Bitmap& image, Encoding encoding) {
    writeRle(image, encoding);
    return readFile(scratchPath());
}

std::vector<std::unique_ptr<RLE::Bitmap>> fewColorImages(std::span<const Image> images) {
    std::vector<std::unique_ptr<RLE::Bitmap>> result;
    for (const Image& image : images) {
        // Exactly 256 colours still passes unchanged; 257 takes the quantised route below.
        if (visibleColors(*image.bitmap) <= 256) {
            result.push_back(makeBitmap(image.width, image.height, image.rgba));
            continue;
        }
        const Bytes file = encodeRle(*image.bitmap, {9, false, true});
        std::unique_ptr<RLE::Bitmap> reduced = RLE::Reader(scratchPath()).read(file);
        reduced->releaseMaskData();  // all zeros: the image had no mask
        result.push_back(std::move(reduced));
    }
    return result;
}

}  // namespace bench
