#include "quantize/PaletteSearch.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace RLE {

namespace {

// The team value nearest to t among those with entries, preferring one that
// agrees with t on being zero.
std::uint8_t nearestTeamWithEntries(const std::array<std::uint32_t, 257>& start, std::uint32_t t) {
    int best = -1;
    int bestRank = std::numeric_limits<int>::max();
    for (int u = 0; u < 256; ++u) {
        if (start[u] == start[u + 1]) continue;
        const bool agrees = (u == 0) == (t == 0);
        const int rank = (agrees ? 0 : 1024) + std::abs(u - static_cast<int>(t));
        if (rank < bestRank) {
            best = u;
            bestRank = rank;
        }
    }
    return static_cast<std::uint8_t>(std::max(best, 0));
}

}  // namespace

std::vector<PaletteSearch::Entry> PaletteSearch::entriesOf(const std::vector<Color>& palette) {
    std::vector<Entry> entries;
    entries.reserve(palette.size());
    for (Color c : palette) entries.push_back({float(c.red), float(c.green), float(c.blue), c.alpha});
    return entries;
}

PaletteSearch::PaletteSearch(const std::vector<Entry>& entries) {
    std::vector<std::uint32_t> order(entries.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto sumOf = [&](std::uint32_t i) { return entries[i].red + entries[i].green + entries[i].blue; };
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        if (entries[x].team != entries[y].team) return entries[x].team < entries[y].team;
        return sumOf(x) < sumOf(y);
    });
    std::array<std::uint32_t, 256> counts{};
    for (std::uint32_t i : order) {
        const Entry& e = entries[i];
        sorted_.push_back({sumOf(i), e.red, e.green, e.blue, i});
        ++counts[e.team];
    }
    for (std::uint32_t t = 0; t < 256; ++t) teamStart_[t + 1] = teamStart_[t] + counts[t];
    for (std::uint32_t t = 0; t < 256; ++t) teamUsed_[t] = nearestTeamWithEntries(teamStart_, t);
}

std::uint32_t PaletteSearch::nearest(std::uint8_t team, float red, float green, float blue) const {
    const std::uint8_t used = teamUsed_[team];
    const Sorted* first = sorted_.data() + teamStart_[used];
    const Sorted* last = sorted_.data() + teamStart_[used + 1];
    const float sum = red + green + blue;
    const Sorted* start = std::lower_bound(first, last, sum, [](const Sorted& s, float v) { return s.sum < v; });

    const Sorted* best = start < last ? start : last - 1;
    const auto distance = [&](const Sorted* s) {
        const float dr = s->red - red, dg = s->green - green, db = s->blue - blue;
        return dr * dr + dg * dg + db * db;
    };
    float bestDistance = distance(best);
    const auto visit = [&](const Sorted* s) {
        const float ds = s->sum - sum;
        if (ds * ds > 3 * bestDistance) return false;
        const float d = distance(s);
        if (d < bestDistance) {
            best = s;
            bestDistance = d;
        }
        return true;
    };
    for (const Sorted* s = start; s < last && visit(s); ++s) {
    }
    for (const Sorted* s = start; s > first && visit(s - 1); --s) {
    }
    return best->index;
}

}  // namespace RLE
