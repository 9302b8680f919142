// Prints how close each palette method comes to the original images: the
// composite PSNR of every portrait (see Portraits.h) with and without
// dithering and the medians, then how well team-colour values survive on
// unit sprites given masks of three levels.
//
//   vantrel_quality                  (scripts/quality builds and runs it)
//   vantrel_quality --crops FILE     a PNG of one portrait's crop side by side:
//                                    original, octree, octree + dither, palette
//                                    builder, palette builder + dither, pngquant

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Corpus.h"
#include "PaletteMethods.h"
#include "Portraits.h"
#include "TeamMasks.h"

namespace {

using bench::Image;

struct Method {
    // Goes into the first column of the printed table as it stands.
    std::string name;
    // Returns the RGBA pixels a viewer would see after the method has run. The index serves
    // methods that start from the portrait's file, the image those that start from its pixels.
    std::function<std::vector<std::uint8_t>(std::size_t portrait, const Image&)> shown;
};

// Takes its own copy because sorting reorders it. An even count averages the two middle values, so
// 40, 30, 36, 34 gives 35; an empty list gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<Method> methods(const std::filesystem::path& scratch) {
    std::vector<Method> list;
    // The four undithered rows come first, then the same four with the suffix.
    for (bool dither : {false, true}) {
        const std::string suffix = dither ? " + dither" : "";
        list.push_back({"octree" + suffix, [dither](std::size_t, const Image& i) { return bench::octreeShown(i, dither); }});
        list.push_back({"palette builder" + suffix,
                        [dither](std::size_t, const Image& i) { return bench::builderShown(i, dither); }});
        list.push_back({"libimagequant speed 4" + suffix,
                        [dither](std::size_t, const Image& i) { return bench::libimagequantShown(i, dither, 4); }});
        // The closure runs after this function has returned, so it keeps its own copy of the
        // scratch path. It finds the source file by portrait index and ignores the decoded image.
        list.push_back({"pngquant --speed 4" + suffix, [dither, scratch](std::size_t p, const Image&) {
                            return bench::pngquantShown(bench::portraitPaths()[p], dither, scratch);
                        }});
    }
    return list;
}

void portraitTable() {
    const auto scratch = std::filesystem::temp_directory_path() / "vantrel-quality-pngquant.png";
    const auto images = bench::portraits();
    std::printf("Composite PSNR (dB) over black, grey and white, %zu portraits\n\n", images.size());
    std::printf("| method | median | min | max |\n|---|---:|---:|---:|\n");
    for (const Method& method : methods(scratch)) {
        std::vector<double> psnr;
        for (std::size_t p = 0; p < images.size(); ++p)
            psnr.push_back(bench::compositePsnr(images[p], method.shown(p, images[p])));
        // portraits() throws rather than return an empty list, so there is at least one value for
        // min_element and max_element to point at.
        std::printf("| %s | %.2f | %.2f | %.2f |\n", method.name.c_str(), median(psnr),
                    *std::min_element(psnr.begin(), psnr.end()), *std::max_element(psnr.begin(), psnr.end()));
        // Shows each row as soon as its method is done, even when the output goes to a pipe and is
        // buffered.
        std::fflush(stdout);
    }
    // Both pngquant rows are given this one path, so it is removed only after the last method has
    // run.
    std::filesystem::remove(scratch);
}

void teamColourTable() {
    const auto sprites = bench::images(bench::ImageSet::Corpus);
    std::printf("\nTeam colour on %zu unit sprites with masks of three levels\n\n", sprites.size());
    std::printf("| method | team-colour pixels | kept exactly | lost it | pixels that gained one |\n"
                "|---|---:|---:|---:|---:|\n");
    for (bool octree : {true, false})
        for (bool dither : {false, true}) {
            // Counts are summed over the sprites before the percentage is taken, so a sprite
            // weighs by its team-colour pixels.
            bench::TeamTally total;
            for (const Image& sprite : sprites) total.add(bench::teamColourTally(sprite, octree, dither));
            // With 45 of 60 team pixels kept this prints 75.00 %. The lower bound of 1 on the
            // divisor makes a set without team pixels print 0.00 %.
            std::printf("| %s%s | %llu | %.2f %% | %llu | %llu |\n", octree ? "octree" : "palette builder",
                        dither ? " + dither" : "", static_cast<unsigned long long>(total.teamPixels),
                        100.0 * static_cast<double>(total.kept) / static_cast<double>(std::max<std::uint64_t>(total.teamPixels, 1)),
                        static_cast<unsigned long long>(total.lost), static_cast<unsigned long long>(total.gained));
        }
}

// The crop: the face of the fourth portrait, over grey, at twice its size.
constexpr std::size_t cropPortrait = 3;
// The square covers columns 175 to 274 and rows 10 to 109, so the portrait must be at least 275 by
// 110 pixels.
constexpr std::uint32_t cropX = 175, cropY = 10, cropSide = 100, zoom = 2;

void writeCrops(const std::string& file) {
    const Image& image = bench::portraits()[cropPortrait];
    const auto scratch = std::filesystem::temp_directory_path() / "vantrel-crops-pngquant.png";
    // The order here is the order in the strip, left to right. Each method gets the whole portrait
    // and the crop is cut afterwards, so the palette is the one the full image gets.
    const std::vector<std::vector<std::uint8_t>> panels{
        image.rgba,
        bench::octreeShown(image, false),
        bench::octreeShown(image, true),
        bench::builderShown(image, false),
        bench::builderShown(image, true),
        bench::pngquantShown(bench::portraitPaths()[cropPortrait], true, scratch)};
    std::filesystem::remove(scratch);
    const std::uint32_t side = cropSide * zoom, gap = 4;
    // No gap follows the last panel: six panels of 200 with gaps of 4 make 6 * 204 - 4 = 1220
    // pixels.
    const std::uint32_t width = static_cast<std::uint32_t>(panels.size()) * (side + gap) - gap;
    // Filled with white, which stays visible in the gaps because the loops below write only inside
    // the panels.
    std::vector<std::uint8_t> strip(std::size_t{width} * side * 3, 255);
    for (std::size_t p = 0; p < panels.size(); ++p)
        for (std::uint32_t y = 0; y < side; ++y)
            for (std::uint32_t x = 0; x < side; ++x) {
                // Integer division repeats each source pixel zoom times both ways: output columns
                // 0 and 1 read column 175, columns 2 and 3 read column 176.
                const std::uint8_t* in =
                    &panels[p][(std::size_t{cropY + y / zoom} * image.width + cropX + x / zoom) * 4];
                std::uint8_t* out = &strip[(std::size_t{y} * width + p * (side + gap) + x) * 3];
                // Blends over grey 128 by the pixel's alpha: a value of 200 at alpha 128 becomes
                // (200 * 128 + 128 * 127) / 255 = 164, and a fully transparent pixel becomes 128.
                for (int k = 0; k < 3; ++k) out[k] = static_cast<std::uint8_t>((in[k] * in[3] + 128 * (255 - in[3])) / 255);
            }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = width;
    png.height = side;
    png.format = PNG_FORMAT_RGB;
    // A row stride of 0 tells libpng that the rows are tightly packed, as they are in the strip.
    if (!png_image_write_to_file(&png, file.c_str(), 0, strip.data(), 0, nullptr))
        throw std::runtime_error("cannot write " + file);
}

}  // namespace

// The handler covers the whole body, so a missing portrait or a failed write ends with a message
// and status 1. Arguments other than --crops with a file print the tables.
int main(int argc, char** argv) try {
    if (argc == 3 && std::string(argv[1]) == "--crops") {
        writeCrops(argv[2]);
        return 0;
    }
    portraitTable();
    teamColourTable();
} catch (const std::exception& e) {
    std::fprintf(stderr, "vantrel_quality: %s\n", e.what());
    return 1;
}
