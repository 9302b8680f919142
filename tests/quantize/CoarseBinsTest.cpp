#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "quantize/CoarseBins.h"

namespace {

using RLE::Color;
using Bins = std::vector<RLE::ColorHistogram::Bin>;

// Every colour of the cube [low, low + side)^3 once, with the given team value
// and weight.
Bins cube(std::uint8_t team, int low, int side, double weight) {
    Bins bins;
    for (int r = low; r < low + side; ++r)
        for (int g = low; g < low + side; ++g)
            for (int b = low; b < low + side; ++b)
                bins.push_back({Color(team, std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)), weight});
    return bins;
}

TEST(CoarseBins, LeaveHistogramsOfFewColoursAsTheyAre) {
    const Bins bins = cube(0, 0, 16, 1.0);  // 4096 colours
    const Bins coarse = RLE::coarseBins(bins);
    ASSERT_EQ(coarse.size(), bins.size());
    for (std::size_t i = 0; i < bins.size(); ++i) EXPECT_EQ(coarse[i].color, bins[i].color) << i;
}

TEST(CoarseBins, GatherCubesOfFourAtTheirMeanKeepingTeamValuesApartAndEveryWeight) {
    // The same 32^3 colours without team colour (weight 1) and with team
    // value 7 (weight 0.5): 8^3 cubes of 4 each.
    Bins bins = cube(0, 64, 32, 1.0);
    const Bins team = cube(7, 64, 32, 0.5);
    bins.insert(bins.end(), team.begin(), team.end());
    const Bins coarse = RLE::coarseBins(bins);
    ASSERT_EQ(coarse.size(), 2u * 8 * 8 * 8);
    std::map<std::uint8_t, double> weights;
    for (const auto& bin : coarse) {
        weights[bin.color.alpha] += bin.weight;
        // A cube 64 + 4k .. 64 + 4k + 3 has its mean at 64 + 4k + 1.5, rounded up.
        for (std::uint8_t v : {bin.color.red, bin.color.green, bin.color.blue}) EXPECT_EQ(v % 4, 2) << int(v);
    }
    EXPECT_DOUBLE_EQ(weights[0], 32.0 * 32 * 32);
    EXPECT_DOUBLE_EQ(weights[7], 0.5 * 32 * 32 * 32);
    EXPECT_EQ(weights.size(), 2u);
    // In the order of the cubes' first colours: the team-free ones first.
    EXPECT_EQ(coarse.front().color, Color(0, 66, 66, 66));
    EXPECT_EQ(coarse.back().color, Color(7, 94, 94, 94));
}

}  // namespace
