// Prints how close each palette method comes to the original images: the
// composite PSNR of every portrait (see Portraits.h) with and without
// dithering and the medians, then how well team-colour values survive on
// unit sprites given masks of three levels.
//
//   vantrel_quality            (scripts/quality builds and runs it)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Corpus.h"
#include "PaletteMethods.h"
#include "Portraits.h"
#include "TeamMasks.h"

namespace {

using bench::Image;

struct Method {
    std::string name;
    std::function<std::vector<std::uint8_t>(std::size_t portrait, const Image&)> shown;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<Method> methods(const std::filesystem::path& scratch) {
    std::vector<Method> list;
    for (bool dither : {false, true}) {
        const std::string suffix = dither ? " + dither" : "";
        list.push_back({"octree" + suffix, [dither](std::size_t, const Image& i) { return bench::octreeShown(i, dither); }});
        list.push_back({"palette builder" + suffix,
                        [dither](std::size_t, const Image& i) { return bench::builderShown(i, dither); }});
        list.push_back({"libimagequant speed 4" + suffix,
                        [dither](std::size_t, const Image& i) { return bench::libimagequantShown(i, dither, 4); }});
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
        std::printf("| %s | %.2f | %.2f | %.2f |\n", method.name.c_str(), median(psnr),
                    *std::min_element(psnr.begin(), psnr.end()), *std::max_element(psnr.begin(), psnr.end()));
        std::fflush(stdout);
    }
    std::filesystem::remove(scratch);
}

void teamColourTable() {
    const auto sprites = bench::images(bench::ImageSet::Corpus);
    std::printf("\nTeam colour on %zu unit sprites with masks of three levels\n\n", sprites.size());
    std::printf("| method | team-colour pixels | kept exactly | lost it | pixels that gained one |\n"
                "|---|---:|---:|---:|---:|\n");
    for (bool octree : {true, false})
        for (bool dither : {false, true}) {
            bench::TeamTally total;
            for (const Image& sprite : sprites) total.add(bench::teamColourTally(sprite, octree, dither));
            std::printf("| %s%s | %llu | %.2f %% | %llu | %llu |\n", octree ? "octree" : "palette builder",
                        dither ? " + dither" : "", static_cast<unsigned long long>(total.teamPixels),
                        100.0 * static_cast<double>(total.kept) / static_cast<double>(std::max<std::uint64_t>(total.teamPixels, 1)),
                        static_cast<unsigned long long>(total.lost), static_cast<unsigned long long>(total.gained));
        }
}

}  // namespace

int main() try {
    portraitTable();
    teamColourTable();
} catch (const std::exception& e) {
    std::fprintf(stderr, "vantrel_quality: %s\n", e.what());
    return 1;
}
