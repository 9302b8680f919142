// Palettes for the portraits (see Portraits.h), whole set per iteration: the
// palette builder and remapper with and without dithering, libimagequant at
// speed 4 with dithering in process, and the pngquant program at --speed 4 on
// copies of the portrait files (one run over the whole set, as a user would
// call it). scripts/bench runs everything on one thread (OMP_NUM_THREADS=1
// for the two OpenMP peers).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "PaletteMethods.h"
#include "Portraits.h"

namespace bench {

namespace {

void registerPaletteCase(const std::string& codec, void (*body)()) {
    benchmark::RegisterBenchmark(("palette/portraits/" + codec).c_str(), [body](benchmark::State& state) {
        const double megapixels = static_cast<double>(totalPixels(portraits())) / 1e6;
        body();
        for (auto _ : state) body();
        state.counters["MP/s"] = benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    })->Unit(benchmark::kMillisecond)->UseRealTime();  // pngquant works in a child process
}

// Copies of the portraits in a scratch folder, so pngquant can write beside them.
const std::string& portraitCopies() {
    static const std::string files = [] {
        const auto dir = std::filesystem::temp_directory_path() / "vantrel-bench-portraits";
        std::filesystem::create_directories(dir);
        std::string list;
        for (std::size_t i = 0; i < portraitPaths().size(); ++i) {
            const auto copy = dir / ("portrait" + std::to_string(i) + ".png");
            std::filesystem::copy_file(portraitPaths()[i], copy, std::filesystem::copy_options::overwrite_existing);
            list += " '" + copy.string() + "'";
        }
        return list;
    }();
    return files;
}

void pngquantProgram() {
    const std::string command = "pngquant --speed 4 --force --ext .quantized.png --" + portraitCopies();
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

const bool registered = [] {
    registerPaletteCase("vantrel-builder", [] {
        for (const Image& image : portraits()) benchmark::DoNotOptimize(builderRemap(image, false).indices.data());
    });
    registerPaletteCase("vantrel-builder-dither", [] {
        for (const Image& image : portraits()) benchmark::DoNotOptimize(builderRemap(image, true).indices.data());
    });
    registerPaletteCase("libimagequant-speed4-dither", [] {
        for (const Image& image : portraits()) benchmark::DoNotOptimize(libimagequantShown(image, true, 4).data());
    });
    registerPaletteCase("pngquant-speed4-dither", pngquantProgram);
    return true;
}();

}  // namespace

}  // namespace bench
