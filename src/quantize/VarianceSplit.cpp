#include "quantize/VarianceSplit.h"

#include <algorithm>
#include <array>
#include <queue>

namespace RLE {

namespace {

// Sums of the weight, the weighted channels and the weighted squared length.
struct Moments {
    double weight = 0;
    double sum[3] = {0, 0, 0};
    double squares = 0;

    void add(const Moments& m) {
        weight += m.weight;
        for (int c = 0; c < 3; ++c) sum[c] += m.sum[c];
        squares += m.squares;
    }
    void subtractFrom(const Moments& total) {
        weight = total.weight - weight;
        for (int c = 0; c < 3; ++c) sum[c] = total.sum[c] - sum[c];
        squares = total.squares - squares;
    }
    double error() const {
        if (weight <= 0) return 0;
        return squares - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / weight;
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
    std::array<std::array<Moments, 256>, 3> slices{};
    Moments total;
    for (std::uint32_t i = box.begin; i < box.end; ++i) {
        const WeightedColor& c = colors[i];
        Moments m;
        m.weight = c.weight;
        for (int k = 0; k < 3; ++k) {
            m.sum[k] = c.weight * c.channel[k];
            m.squares += m.sum[k] * c.channel[k];
        }
        for (int k = 0; k < 3; ++k) slices[k][c.channel[k]].add(m);
        total.add(m);
    }
    const double error = total.error();
    Cut best;
    for (int k = 0; k < 3; ++k) {
        Moments below;
        for (int v = 0; v < 255; ++v) {
            if (slices[k][v].weight == 0) continue;
            below.add(slices[k][v]);
            if (below.weight >= total.weight) break;
            Moments above = below;
            above.subtractFrom(total);
            if (above.weight <= 0) break;
            const double gain = error - below.error() - above.error();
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
