/*
 * Answers nearest-entry lookups from candidate lists made on demand. The constructor groups the
 * entries by team and stores each group as blocks; later a large cube filters its team's list and
 * a small cube filters its large cube's. All these lists share blocks_, which only grows, and are
 * named by offset and count, so they stay valid when the vector reallocates, while pointers into
 * it do not.
 */
#include "quantize/PaletteSearch.h"

#include <cstdlib>
#include <limits>

namespace RLE {

namespace {

// The team value nearest to t among those with entries, preferring one that
// agrees with t on being zero.
std::uint8_t nearestTeamWithEntries(const std::array<std::uint32_t, 256>& counts, int t) {
    // With no entries at all, 0 is returned.
    int best = 0;
    int bestRank = std::numeric_limits<int>::max();
    for (int u = 0; u < 256; ++u) {
        if (counts[u] == 0) continue;
        const bool agrees = (u == 0) == (t == 0);
        // The 1024 outweighs the largest possible difference, 255, so agreement on zero comes
        // first. For t = 5 with entries at 0 and 200, the ranks are 1029 and 195, and 200 wins. On
        // equal ranks the lower value stays; a team with entries has rank 0 for itself.
        const int rank = (agrees ? 0 : 1024) + std::abs(u - t);
        if (rank < bestRank) {
            best = u;
            bestRank = rank;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

// Alpha becomes the team, and an entry's position stays its palette index.
std::vector<PaletteSearch::Entry> PaletteSearch::entriesOf(const std::vector<Color>& palette) {
    std::vector<Entry> entries;
    entries.reserve(palette.size());
    for (Color c : palette) entries.push_back({float(c.red), float(c.green), float(c.blue), c.alpha});
    return entries;
}

PaletteSearch::PaletteSearch(const std::vector<Entry>& entries) {
    std::array<std::uint32_t, 256> counts{};
    for (const Entry& e : entries) ++counts[e.team];
    // The entries in team order, each team's in index order.
    std::array<std::uint32_t, 256> firsts{};
    // Running sums give each team's start: counts 2, 0, 3 give starts 0, 2, 2. The copy below
    // advances as places are filled, while firsts keeps the starts for slicing.
    for (int t = 1; t < 256; ++t) firsts[t] = firsts[t - 1] + counts[t - 1];
    std::vector<Candidate> byTeam(entries.size());
    std::array<std::uint32_t, 256> filled = firsts;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        byTeam[filled[e.team]++] = {e.red, e.green, e.blue, i};
    }
    for (int t = 0; t < 256; ++t) {
        candidates_.assign(byTeam.begin() + firsts[t], byTeam.begin() + firsts[t] + counts[t]);
        teamEntries_[t] = append(candidates_);
        teamUsed_[t] = nearestTeamWithEntries(counts, t);
    }
}

PaletteSearch::List PaletteSearch::append(const std::vector<Candidate>& candidates) {
    constexpr std::uint32_t lanes = CandidateBlock::lanes;
    // Rounds up to whole blocks: with four lanes, 5 candidates need 2 blocks, the second holding
    // three fillers. No candidates give a count of 0.
    const auto count = static_cast<std::uint32_t>((candidates.size() + lanes - 1) / lanes);
    const List appended{static_cast<std::uint32_t>(blocks_.size()), count};
    for (std::uint32_t b = 0; b < count; ++b) {
        CandidateBlock block;
        for (std::uint32_t lane = 0; lane < lanes; ++lane) {
            const std::size_t i = std::size_t{b} * lanes + lane;
            const bool filler = i >= candidates.size();
            // A filler lane repeats the index of its block's first candidate, which always exists,
            // so its index is a valid one too.
            const Candidate& c = candidates[filler ? std::size_t{b} * lanes : i];
            block.red[lane] = filler ? CandidateBlock::fillerChannel : c.red;
            block.green[lane] = filler ? CandidateBlock::fillerChannel : c.green;
            block.blue[lane] = filler ? CandidateBlock::fillerChannel : c.blue;
            block.index[lane] = c.index;
        }
        blocks_.push_back(block);
    }
    return appended;
}

PaletteSearch::List PaletteSearch::list(List from, const int low[3], int side) {
    const float lowest[3] = {float(low[0]), float(low[1]), float(low[2])};
    nearestSquared_.resize(std::size_t{from.count} * CandidateBlock::lanes);
    // The distances are worked out and filtered before append runs, since appending may move the
    // blocks being read.
    const float bound = cubeDistances(blocks_.data() + from.first, from.count, lowest, float(side), nearestSquared_.data());
    candidates_.clear();
    // An entry exactly at the bound is kept, as it may still tie for nearest: with a bound of
    // 1600, 1600 stays and 4624 goes. Candidates keep their order through the filter.
    for (std::uint32_t b = 0; b < from.count; ++b) {
        const CandidateBlock& block = blocks_[from.first + b];
        for (int lane = 0; lane < CandidateBlock::lanes; ++lane)
            if (nearestSquared_[std::size_t{b} * CandidateBlock::lanes + lane] <= bound)
                candidates_.push_back({block.red[lane], block.green[lane], block.blue[lane], block.index[lane]});
    }
    return append(candidates_);
}

PaletteSearch::List& PaletteSearch::listedLarge(std::uint8_t team, const int cell[3]) {
    std::unique_ptr<Grids>& grids = grids_[team];
    if (!grids) grids = std::make_unique<Grids>();
    // This reference points into the team's Grids on the heap, not into blocks_, so it survives
    // the append made by list.
    List& large = grids->large[largeIndex(cell)];
    if (large.first == unlisted) {
        constexpr int shift = largeBits - smallBits;
        // Cells count small cubes, so the shift by 2 finds the large one: cell 13 lies in large
        // cube 3, which starts at 96.
        const int low[3] = {cell[0] >> shift << largeBits, cell[1] >> shift << largeBits, cell[2] >> shift << largeBits};
        large = list(teamEntries_[team], low, 1 << largeBits);
    }
    return large;
}

PaletteSearch::List& PaletteSearch::listed(std::uint8_t team, const int cell[3]) {
    // Must come first: it creates the team's Grids, which the next line dereferences without a
    // check.
    const List large = listedLarge(team, cell);
    std::unique_ptr<SmallLists>& smalls = grids_[team]->small[largeIndex(cell)];
    if (!smalls) smalls = std::make_unique<SmallLists>();
    List& small = (*smalls)[smallIndex(cell)];
    if (small.first != unlisted) return small;
    // Cell 13 starts at 104, inside the large cube from 96, so that cube's list holds the
    // candidates needed here.
    const int low[3] = {cell[0] << smallBits, cell[1] << smallBits, cell[2] << smallBits};
    small = list(large, low, 1 << smallBits);
    return small;
}

}  // namespace RLE
