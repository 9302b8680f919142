/*
 * Turns the pixels handed to add into a palette. The histogram gathers them, and build either
 * returns its bins as they are or reduces them. To reduce, it sorts the colours by team level,
 * cuts each team's run into boxes, averages the boxes into entries and lets the refine passes move
 * those. Boxes are index ranges into the sorted colours, so the sort has to come first and the
 * order must hold until the means are taken.
 */
#include "quantize/PaletteBuilder.h"

#include <algorithm>
#include <cmath>

#include "quantize/PaletteSearch.h"
#include "quantize/PixelPlanes.h"
#include "quantize/TeamLevels.h"
#include "quantize/VarianceSplit.h"

namespace RLE {

namespace {

// Passes of k-means after the split; later passes move entries very little.
constexpr int refinementPasses = 2;

// Replaces each bin's alpha by its level before sorting, so team values merged into one level end
// up in one run. The stable sort keeps histogram order within a team.
std::vector<WeightedColor> teamSortedColors(const std::vector<ColorHistogram::Bin>& bins) {
    const std::array<std::uint8_t, 256> levelOf = teamLevels(bins, PaletteBuilder::maxTeamLevels);
    std::vector<WeightedColor> colors;
    colors.reserve(bins.size());
    for (const ColorHistogram::Bin& bin : bins)
        colors.push_back({{bin.color.red, bin.color.green, bin.color.blue}, levelOf[bin.color.alpha], bin.weight});
    std::stable_sort(colors.begin(), colors.end(),
                     [](const WeightedColor& x, const WeightedColor& y) { return x.team < y.team; });
    return colors;
}

// Starts a box wherever the team changes, so it relies on sorted input: teams 0, 0, 3 give {0, 2}
// and {2, 3}. No colours give no boxes.
std::vector<ColorBox> teamBoxes(const std::vector<WeightedColor>& colors) {
    std::vector<ColorBox> boxes;
    for (std::uint32_t i = 0; i < colors.size(); ++i)
        if (i == 0 || colors[i].team != colors[i - 1].team)
            boxes.push_back({i, i + 1});
        else
            boxes.back().end = i + 1;
    return boxes;
}

struct Centroid {
    double weight = 0;
    double sum[3] = {0, 0, 0};
    void add(const WeightedColor& c) {
        weight += c.weight;
        for (int k = 0; k < 3; ++k) sum[k] += c.weight * c.channel[k];
    }
};

// The weight must be above 0, as it is the divisor. Red 10 with weight 1 and red 50 with weight 3
// give 160 / 4 = 40.
PaletteSearch::Entry meanOf(const Centroid& c, std::uint8_t team) {
    return {float(c.sum[0] / c.weight), float(c.sum[1] / c.weight), float(c.sum[2] / c.weight), team};
}

std::vector<PaletteSearch::Entry> boxMeans(const std::vector<WeightedColor>& colors, const std::vector<ColorBox>& boxes) {
    std::vector<PaletteSearch::Entry> entries;
    for (ColorBox box : boxes) {
        Centroid c;
        for (std::uint32_t i = box.begin; i < box.end; ++i) c.add(colors[i]);
        entries.push_back(meanOf(c, colors[box.begin].team));
    }
    return entries;
}

// One k-means pass: every colour goes to its nearest entry of its team, and
// every entry that got colours moves to their weighted mean.
void refine(const std::vector<WeightedColor>& colors, std::vector<PaletteSearch::Entry>& entries) {
    // Built anew for each pass, because a search holds its own copy of the entries' colours and
    // would not see them move.
    PaletteSearch search(entries);
    std::vector<Centroid> sums(entries.size());
    for (const WeightedColor& c : colors)
        sums[search.nearestOfFew(c.team, c.channel[0], c.channel[1], c.channel[2])].add(c);
    // An entry that drew no colours stays where it is, which also avoids dividing by a zero
    // weight.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (sums[i].weight > 0) entries[i] = meanOf(sums[i], entries[i].team);
}

std::uint8_t toByte(float v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Color finalEntry(const PaletteSearch::Entry& e, int depth) {
    const Color c(e.team, toByte(e.red), toByte(e.green), toByte(e.blue));
    return depth == 32 ? c : ColorHistogram::keyOf(c, 0, depth);
}

}  // namespace

PaletteBuilder::PaletteBuilder(int paletteDepth) : histogram(paletteDepth) {}

void PaletteBuilder::add(const PixelView& image) { histogram.add(image); }

// The temporary planes live until the end of the statement, so the view stays valid throughout the
// call.
void PaletteBuilder::add(const ImageView& image) { histogram.add(PixelPlanes(image).view()); }

Palette PaletteBuilder::build() const {
    Palette palette;
    palette.depth = histogram.depth();
    const std::vector<ColorHistogram::Bin> bins = histogram.bins();
    // Gathered bins stand for cubes of colours, so even a few of them cannot be exact. Ungathered,
    // 256 bins are returned directly and 257 go on to the split.
    if (!histogram.gathered() && bins.size() <= maxColors) {
        palette.exact = true;
        for (const ColorHistogram::Bin& bin : bins) palette.entries.push_back(bin.color);
        return palette;
    }
    std::vector<WeightedColor> colors = teamSortedColors(bins);
    const std::vector<ColorBox> boxes = splitBoxes(colors, teamBoxes(colors), maxColors);
    std::vector<PaletteSearch::Entry> entries = boxMeans(colors, boxes);
    for (int pass = 0; pass < refinementPasses; ++pass) refine(colors, entries);
    // Entries stay in float until here, so rounding does not disturb the refine passes.
    for (const PaletteSearch::Entry& e : entries) palette.entries.push_back(finalEntry(e, palette.depth));
    return palette;
}

}  // namespace RLE
