#include "quantize/PaletteSearch.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace RLE {

namespace {

// The team value nearest to t among those with entries, preferring one that
// agrees with t on being zero.
std::uint8_t nearestTeamWithEntries(const std::array<std::vector<std::uint32_t>, 256>& teams, int t) {
    int best = 0;
    int bestRank = std::numeric_limits<int>::max();
    for (int u = 0; u < 256; ++u) {
        if (teams[u].empty()) continue;
        const bool agrees = (u == 0) == (t == 0);
        const int rank = (agrees ? 0 : 1024) + std::abs(u - t);
        if (rank < bestRank) {
            best = u;
            bestRank = rank;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

std::vector<PaletteSearch::Entry> PaletteSearch::entriesOf(const std::vector<Color>& palette) {
    std::vector<Entry> entries;
    entries.reserve(palette.size());
    for (Color c : palette) entries.push_back({float(c.red), float(c.green), float(c.blue), c.alpha});
    return entries;
}

PaletteSearch::PaletteSearch(std::vector<Entry> entries) : entries_(std::move(entries)) {
    for (std::uint32_t i = 0; i < entries_.size(); ++i) teamEntries_[entries_[i].team].push_back(i);
    for (int t = 0; t < 256; ++t) teamUsed_[t] = nearestTeamWithEntries(teamEntries_, t);
}

PaletteSearch::List PaletteSearch::list(std::span<const std::uint32_t> entries, const int low[3], int side) {
    float bound = std::numeric_limits<float>::infinity();
    nearestSquared_.resize(entries.size());
    for (std::size_t m = 0; m < entries.size(); ++m) {
        const Entry& e = entries_[entries[m]];
        const float v[3] = {e.red, e.green, e.blue};
        float nearestSquared = 0, farthestSquared = 0;
        for (int k = 0; k < 3; ++k) {
            const float below = float(low[k]) - v[k], above = v[k] - float(low[k] + side);
            const float outside = std::max({below, above, 0.0f});
            const float far = std::max(std::abs(below), std::abs(above));
            nearestSquared += outside * outside;
            farthestSquared += far * far;
        }
        nearestSquared_[m] = nearestSquared;
        bound = std::min(bound, farthestSquared);
    }
    List listed{static_cast<std::uint32_t>(candidates_.size()), 0};
    for (std::size_t m = 0; m < entries.size(); ++m)
        if (nearestSquared_[m] <= bound) {
            listed_.push_back(entries[m]);
            ++listed.count;
        }
    candidates_.insert(candidates_.end(), listed_.begin(), listed_.end());
    listed_.clear();
    return listed;
}

PaletteSearch::List& PaletteSearch::listed(std::uint8_t team, const int cell[3]) {
    std::unique_ptr<Grids>& grids = grids_[team];
    if (!grids) grids = std::make_unique<Grids>();
    constexpr int shift = largeBits - smallBits;
    const int largeIndex = ((cell[0] >> shift) * largePerSide + (cell[1] >> shift)) * largePerSide + (cell[2] >> shift);
    std::unique_ptr<SmallLists>& smalls = grids->small[largeIndex];
    if (!smalls) smalls = std::make_unique<SmallLists>();
    const int within = smallPerLarge - 1;
    List& small = (*smalls)[((cell[0] & within) * smallPerLarge + (cell[1] & within)) * smallPerLarge + (cell[2] & within)];
    if (small.first != unlisted) return small;
    List& large = grids->large[largeIndex];
    if (large.first == unlisted) {
        const int low[3] = {cell[0] >> shift << largeBits, cell[1] >> shift << largeBits, cell[2] >> shift << largeBits};
        large = list(teamEntries_[team], low, 1 << largeBits);
    }
    const int low[3] = {cell[0] << smallBits, cell[1] << smallBits, cell[2] << smallBits};
    small = list(std::span(candidates_).subspan(large.first, large.count), low, 1 << smallBits);
    return small;
}

std::uint32_t PaletteSearch::nearest(std::uint8_t team, float red, float green, float blue) {
    const int cell[3] = {std::clamp(static_cast<int>(red), 0, 255) >> smallBits,
                         std::clamp(static_cast<int>(green), 0, 255) >> smallBits,
                         std::clamp(static_cast<int>(blue), 0, 255) >> smallBits};
    const List& candidates = listed(teamUsed_[team], cell);
    std::uint32_t best = candidates_[candidates.first];
    float bestDistance = std::numeric_limits<float>::infinity();
    for (std::uint32_t c = candidates.first; c < candidates.first + candidates.count; ++c) {
        const Entry& e = entries_[candidates_[c]];
        const float dr = e.red - red, dg = e.green - green, db = e.blue - blue;
        const float d = dr * dr + dg * dg + db * db;
        if (d < bestDistance) {
            best = candidates_[c];
            bestDistance = d;
        }
    }
    return best;
}

}  // namespace RLE
