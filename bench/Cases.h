#pragma once

// Registration of benchmark cases under one naming scheme, OPERATION/SET/CODEC
// (for instance "decode/corpus/qoi"), each reporting megapixels per second of
// the image set as the counter "MP/s", so that the table script can put every
// codec's rows side by side.

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Corpus.h"

namespace bench {

inline constexpr std::array<ImageSet, 4> allSets{ImageSet::Corpus, ImageSet::Sheet,
                                                 ImageSet::Tile256, ImageSet::Tile4096};

// The body runs its operation once over every image of the set per call.
using CaseBody = std::function<void(ImageSet)>;

inline void registerCase(std::string_view operation, ImageSet set, std::string_view codec,
                         CaseBody body) {
    const std::string name =
        std::string(operation) + "/" + std::string(setName(set)) + "/" + std::string(codec);
    benchmark::RegisterBenchmark(name.c_str(), [set, body](benchmark::State& state) {
        const double megapixels = static_cast<double>(totalPixels(images(set))) / 1e6;
        body(set);  // warms caches and lazily built inputs outside the timing
        for (auto _ : state) body(set);
        state.counters["MP/s"] =
            benchmark::Counter(megapixels, benchmark::Counter::kIsIterationInvariantRate);
    })->Unit(benchmark::kMillisecond);
}

// Something derived from the images of a set (encoded files, say), built on
// first use and kept for the rest of the run. Each lambda passed as `make` has
// its own cache, so two kinds of derived data of one type never mix.
template <typename Derived, typename Make>
const Derived& derived(ImageSet set, Make make) {
    static std::array<std::unique_ptr<const Derived>, allSets.size()> cache;
    auto& slot = cache[static_cast<std::size_t>(set)];
    if (!slot) slot = std::make_unique<const Derived>(make(images(set)));
    return *slot;
}

}  // namespace bench
