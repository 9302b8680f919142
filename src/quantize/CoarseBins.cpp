/*
 * Merges bins through a temporary hash table that maps a cube's key to its position in a vector of
 * running sums. A first pass finds or appends the cube of each bin and adds to its sums; a second
 * divides the sums into means. The vector alone sets the output order, so the table's layout never
 * shows in the result.
 */
#include "quantize/CoarseBins.h"

#include <algorithm>
#include <cmath>

namespace RLE {

namespace {

constexpr int dropBits = 2;  // cubes of 4 a side

struct Cube {
    std::uint32_t key;
    double weight;
    double sum[3];
};

std::uint32_t cubeKey(Color c) {
    return std::uint32_t{c.alpha} << 24 | std::uint32_t(c.red >> dropBits) << 16 |
           std::uint32_t(c.green >> dropBits) << 8 | std::uint32_t(c.blue >> dropBits);
}

std::uint32_t hashOf(std::uint32_t key) { return (key * 0x9E3779B1u) ^ (key >> 15); }

std::uint8_t rounded(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

std::vector<ColorHistogram::Bin> coarseBins(const std::vector<ColorHistogram::Bin>& bins) {
    if (bins.size() <= coarseBinsMinColors) return bins;
    // A power of two at least twice the number of bins: the mask can stand in for a modulo, and
    // probing always meets a free slot. 5000 bins give 16384 slots.
    std::size_t slotCount = 1;
    while (slotCount < bins.size() * 2) slotCount *= 2;
    std::vector<std::uint32_t> slots(slotCount, 0);  // cube index + 1, 0 = free
    std::vector<Cube> cubes;
    for (const ColorHistogram::Bin& bin : bins) {
        const std::uint32_t key = cubeKey(bin.color);
        std::size_t i = hashOf(key) & (slotCount - 1);
        while (slots[i] != 0 && cubes[slots[i] - 1].key != key) i = (i + 1) & (slotCount - 1);
        if (slots[i] == 0) {
            cubes.push_back({key, 0, {0, 0, 0}});
            slots[i] = static_cast<std::uint32_t>(cubes.size());
        }
        // Bound only after the push_back above, which may move the cubes.
        Cube& cube = cubes[slots[i] - 1];
        cube.weight += bin.weight;
        cube.sum[0] += bin.weight * bin.color.red;
        cube.sum[1] += bin.weight * bin.color.green;
        cube.sum[2] += bin.weight * bin.color.blue;
    }
    std::vector<ColorHistogram::Bin> coarse;
    coarse.reserve(cubes.size());
    for (const Cube& cube : cubes)
        coarse.push_back({Color(static_cast<std::uint8_t>(cube.key >> 24), rounded(cube.sum[0] / cube.weight),
                                rounded(cube.sum[1] / cube.weight), rounded(cube.sum[2] / cube.weight)),
                          cube.weight});
    return coarse;
}

}  // namespace RLE
