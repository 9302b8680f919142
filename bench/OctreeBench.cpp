// The octree quantizer on its own: collecting the visible pixels of a real
// sheet of sprites, building its palette, looking pixels up, and the worst
// case of a tree with the mask component that holds every one of the 32^4
// leaf cells and has to be pruned.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "Corpus.h"
#include "image/Color.h"
#include "quantize/Octree.h"

namespace bench {

namespace {

constexpr std::uint32_t sampleCount = 1 << 20;

// The first 2^20 visible pixels of the sprite sheet, mask value 0, as the
// writer feeds them; the sheet is read again from the top if it has fewer.
const std::vector<RLE::Color>& sheetSamples() {
    static const std::vector<RLE::Color> samples = [] {
        const RLE::Bitmap& sheet = *images(ImageSet::Sheet).front().bitmap;
        std::vector<RLE::Color> visible;
        for (std::uint32_t y = 0; y < sheet.height; ++y) {
            const unsigned char* row = sheet.data.get() + std::size_t(y) * sheet.stride;
            for (std::uint32_t x = 0; x < sheet.width; ++x) {
                const unsigned char* p = row + 4 * x;  // blue, green, red, alpha
                if (p[3] != 0) visible.emplace_back(0, p[2], p[1], p[0]);
            }
        }
        std::vector<RLE::Color> samples;
        while (samples.size() < sampleCount)
            samples.insert(
                samples.end(), visible.begin(),
                visible.begin() + std::min(visible.size(), sampleCount - samples.size()));
        return samples;
    }();
    return samples;
}

void collect(RLE::Octree& octree, const std::vector<RLE::Color>& samples) {
    for (RLE::Color c : samples) octree.addColor(c.alpha, c.red, c.green, c.blue);
}

void reportSamples(benchmark::State& state, std::uint64_t perIteration) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * perIteration));
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(perIteration) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void collectSheet(benchmark::State& state) {
    const auto& samples = sheetSamples();
    for (auto _ : state) {
        RLE::Octree octree(false);
        collect(octree, samples);
        benchmark::DoNotOptimize(octree);
    }
    reportSamples(state, samples.size());
}

void buildSheet(benchmark::State& state) {
    const auto& samples = sheetSamples();
    for (auto _ : state) {
        RLE::Octree octree(false);
        collect(octree, samples);
        octree.buildPalette();
        benchmark::DoNotOptimize(octree.getPalette());
    }
    reportSamples(state, samples.size());
}

void lookUpSheet(benchmark::State& state) {
    const auto& samples = sheetSamples();
    RLE::Octree octree(false);
    collect(octree, samples);
    octree.buildPalette();
    for (auto _ : state)
        for (RLE::Color c : samples)
            benchmark::DoNotOptimize(octree.getPaletteIndex(c.alpha, c.red, c.green, c.blue));
    reportSamples(state, samples.size());
}

// Every level-5 cell once, then 32 cells spread over the space 100,000 times
// each. Those become entries, their level-4 and level-3 cells too, on top of
// the 256 level-2 cells, so buildPalette has to prune.
constexpr std::uint32_t cellCount = 1 << 20;
constexpr std::uint32_t heavyCells = 32;
constexpr std::uint32_t heavyRepeats = 100000;

void addCell(RLE::Octree& octree, std::uint32_t cell) {
    const auto part = [cell](std::uint32_t shift) { return (cell >> shift & 31) << 3 | 4; };
    octree.addColor(part(15), part(10), part(5), part(0));
}

void collectWorstCase(RLE::Octree& octree) {
    for (std::uint32_t cell = 0; cell < cellCount; ++cell) addCell(octree, cell);
    for (std::uint32_t k = 0; k < heavyCells; ++k)
        for (std::uint32_t i = 0; i < heavyRepeats; ++i) addCell(octree, k * 32771 % cellCount);
}

void buildWorstCase(RLE::Octree& octree) {
    collectWorstCase(octree);
    octree.buildPalette();
}

void worstCase(benchmark::State& state) {
    for (auto _ : state) {
        RLE::Octree octree(true);
        buildWorstCase(octree);
        benchmark::DoNotOptimize(octree.getPalette());
    }
    reportSamples(state, cellCount + std::uint64_t{heavyCells} * heavyRepeats);
}

// buildPalette alone on the worst-case tree: seeding, reduction, pruning,
// numbering and compaction over about 1.1 million nodes.
void worstCaseBuildOnly(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto octree = std::make_unique<RLE::Octree>(true);
        collectWorstCase(*octree);
        state.ResumeTiming();
        octree->buildPalette();
        benchmark::DoNotOptimize(octree->getPalette());
        state.PauseTiming();
        octree.reset();  // freeing the arena is not part of building
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * cellCount));
}

void lookUpWorstCase(benchmark::State& state) {
    RLE::Octree octree(true);
    buildWorstCase(octree);
    std::mt19937 rng(7);
    std::vector<RLE::Color> colours(sampleCount);
    for (RLE::Color& c : colours) c = RLE::Color(static_cast<std::uint32_t>(rng()));
    for (auto _ : state)
        for (RLE::Color c : colours)
            benchmark::DoNotOptimize(octree.getPaletteIndex(c.alpha, c.red, c.green, c.blue));
    reportSamples(state, colours.size());
}

BENCHMARK(collectSheet)->Name("octree/collect/sheet-1M/8-slots")->Unit(benchmark::kMillisecond);
BENCHMARK(buildSheet)->Name("octree/collect+build/sheet-1M/8-slots")->Unit(benchmark::kMillisecond);
BENCHMARK(lookUpSheet)->Name("octree/lookup/sheet-1M/8-slots")->Unit(benchmark::kMillisecond);
BENCHMARK(worstCase)->Name("octree/worst-case/all-cells/16-slots")->Unit(benchmark::kMillisecond);
BENCHMARK(worstCaseBuildOnly)
    ->Name("octree/worst-case/build-only/16-slots")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(lookUpWorstCase)->Name("octree/lookup/random-1M/16-slots")->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace bench
