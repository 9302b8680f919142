#pragma once

#include <cstdint>
#include <vector>

namespace RLE {

// A weighted colour of one team, as the palette builder works on it.
struct WeightedColor {
    std::uint8_t channel[3];  // red, green, blue
    std::uint8_t team;
    double weight;
};

// A run [begin, end) of the colours handed to splitBoxes; all of one team.
struct ColorBox {
    std::uint32_t begin;
    std::uint32_t end;
};

// Greedy variance split: starting from the given boxes, repeatedly cuts the box
// whose best cut (one plane across one channel) removes the most weighted
// squared error, until there are maxBoxes boxes or no box holds two distinct
// colours. Reorders colours so that every box is a run; boxes never mix teams
// because a cut only divides an existing box.
std::vector<ColorBox> splitBoxes(std::vector<WeightedColor>& colors, std::vector<ColorBox> boxes,
                                 std::uint32_t maxBoxes);

}  // namespace RLE
