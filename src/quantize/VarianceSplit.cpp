#include "quantize/VarianceSplit.h"

#include <algorithm>
#include <array>
#include <queue>

namespace RLE {

namespace {

// Sums of the weight and the weighted channels. A box's weighted squared
// error is its sum of weighted squared lengths minus |sum|^2 / weight; the
// first part is the same before and after a cut, so a cut's gain needs only
// the second. No member initializers, so that bestCut zeroes its slices only
// where a box has colours (Moments{} is zero).
struct Moments {
    double weight;
    double sum[3];

    void add(const Moments& m) {
        weight += m.weight;
        for (int c = 0; c < 3; ++c) sum[c] += m.sum[c];
    }
    // |sum|^2 / weight, 0 for no weight.
    double spread() const {
        if (weight <= 0) return 0;
        return (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / weight;
    }
};

struct Cut {
    double gain = 0;  // squared error removed
    int channel = -1;
    std::uint8_t at = 0;  // colours with channel value <= at go first
};

// Ordered by gain, then by place, so that boxes of equal gain are split in
// the same order whatever the standard library's heap does with ties.
struct Candidate {
    ColorBox box;
    Cut cut;
    bool operator<(const Candidate& other) const {
        if (cut.gain != other.cut.gain) return cut.gain < other.cut.gain;
        return box.begin > other.box.begin;
    }
};

Cut bestCut(const std::vector<WeightedColor>& colors, ColorBox box) {
    // Only the channel values the box holds are summed and scanned: late boxes
    // span few of them.
    int lowest[3] = {255, 255, 255}, highest[3] = {0, 0, 0};
    for (std::uint32_t i = box.begin; i < box.end; ++i)
        for (int k = 0; k < 3; ++k) {
            lowest[k] = std::min<int>(lowest[k], colors[i].channel[k]);
            highest[k] = std::max<int>(highest[k], colors[i].channel[k]);
        }
    std::array<std::array<Moments, 256>, 3> slices;
    for (int k = 0; k < 3; ++k) std::fill(&slices[k][lowest[k]], &slices[k][highest[k]] + 1, Moments{});
    Moments total{};
    for (std::uint32_t i = box.begin; i < box.end; ++i) {
        const WeightedColor& c = colors[i];
        Moments m{};
        m.weight = c.weight;
        for (int k = 0; k < 3; ++k) m.sum[k] = c.weight * c.channel[k];
        for (int k = 0; k < 3; ++k) slices[k][c.channel[k]].add(m);
        total.add(m);
    }
    const double spread = total.spread();
    Cut best;
    for (int k = 0; k < 3; ++k) {
        Moments below{};
        for (int v = lowest[k]; v < highest[k]; ++v) {
            if (slices[k][v].weight == 0) continue;
            below.add(slices[k][v]);
            if (below.weight >= total.weight) break;
            Moments above{};
            above.weight = total.weight - below.weight;
            for (int c = 0; c < 3; ++c) above.sum[c] = total.sum[c] - below.sum[c];
            if (above.weight <= 0) break;
            const double gain = below.spread() + above.spread() - spread;
            if (gain > best.gain) best = {gain, k, static_cast<std::uint8_t>(v)};
        }
    }
    return best;
}

}  // namespace

std::vector<ColorBox> splitBoxes(std::vector<WeightedColor>& colors, std::vector<ColorBox> boxes,
                                 std::uint32_t maxBoxes) {
    std::priority_queue<Candidate> open;
    std::vector<ColorBox> done;
    const auto consider = [&](ColorBox box) {
        const Cut cut = box.end - box.begin > 1 ? bestCut(colors, box) : Cut{};
        if (cut.channel < 0)
            done.push_back(box);
        else
            open.push({box, cut});
    };
    for (ColorBox box : boxes) consider(box);
    while (!open.empty() && open.size() + done.size() < maxBoxes) {
        const Candidate c = open.top();
        open.pop();
        const auto first = colors.begin() + c.box.begin;
        // Stable, so the colours (and the order their sums are taken in) are the
        // same with every standard library.
        const auto middle = std::stable_partition(first, colors.begin() + c.box.end, [&](const WeightedColor& w) {
            return w.channel[c.cut.channel] <= c.cut.at;
        });
        const auto split = static_cast<std::uint32_t>(middle - colors.begin());
        consider({c.box.begin, split});
        consider({split, c.box.end});
    }
    for (; !open.empty(); open.pop()) done.push_back(open.top().box);
    return done;
}

}  // namespace RLE
