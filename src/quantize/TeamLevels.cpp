/*
 * Reduces the team values in use to a limited number of levels and returns the result as a lookup
 * table. Bin weights are summed per value, each non-zero value in use starts as its own level, and
 * the cheapest adjacent pair is merged until few enough remain. Each level's range then maps to
 * its rounded mean.
 */
#include "quantize/TeamLevels.h"

#include <cmath>
#include <limits>

namespace RLE {

namespace {

struct Level {
    std::uint32_t first;  // smallest team value of the level
    std::uint32_t last;   // largest
    double weight;
    double sum;  // weight * value
    double mean() const { return sum / weight; }
};

// The squared error that merging two levels adds (Ward's criterion).
double mergeCost(const Level& x, const Level& y) {
    // Weight 3 at value 10 and weight 1 at 14 cost 3 * 1 / 4 * 16 = 12.
    const double d = x.mean() - y.mean();
    return x.weight * y.weight / (x.weight + y.weight) * d * d;
}

}  // namespace

std::array<std::uint8_t, 256> teamLevels(const std::vector<ColorHistogram::Bin>& bins, std::uint32_t maxLevels) {
    std::array<std::uint8_t, 256> levelOf{};
    for (std::uint32_t v = 0; v < 256; ++v) levelOf[v] = static_cast<std::uint8_t>(v);

    std::array<double, 256> weights{};
    for (const ColorHistogram::Bin& bin : bins) weights[bin.color.alpha] += bin.weight;
    std::vector<Level> levels;
    for (std::uint32_t v = 1; v < 256; ++v)
        if (weights[v] > 0) levels.push_back({v, v, weights[v], weights[v] * v});
    if (levels.size() <= maxLevels) return levelOf;

    // Stopping at one level even for maxLevels 0 means at least two exist in each round, so best +
    // 1 is valid.
    while (levels.size() > std::max<std::uint32_t>(maxLevels, 1)) {
        std::size_t best = 0;
        double bestCost = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i + 1 < levels.size(); ++i) {
            const double cost = mergeCost(levels[i], levels[i + 1]);
            if (cost < bestCost) {
                best = i;
                bestCost = cost;
            }
        }
        Level& merged = levels[best];
        const Level& next = levels[best + 1];
        // Must come before the erase, which overwrites or ends what next refers to.
        merged = {merged.first, next.last, merged.weight + next.weight, merged.sum + next.sum};
        levels.erase(levels.begin() + static_cast<std::ptrdiff_t>(best) + 1);
    }
    for (const Level& level : levels) {
        // The mean of values 1..255 lies in 1..255, so it never becomes zero.
        const auto kept = static_cast<std::uint8_t>(std::lround(level.mean()));
        // Unused values inside the range move too: with weights 3 at 10 and 1 at 14, all of 10..14
        // become 11.
        for (std::uint32_t v = level.first; v <= level.last; ++v) levelOf[v] = kept;
    }
    return levelOf;
}

}  // namespace RLE
