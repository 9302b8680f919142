#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "ReferenceOctree.h"
#include "quantize/Octree.h"

namespace {

using RLE::Color;

// How a random colour set is spread: over the whole space, around a few
// centres (a real image), one colour per level-4 cell (which drives the
// palette past 256 and into pruning), or in level-3 cells that have every
// level-4 cell filled (which become Split, and stranded when pruned).
enum class Spread { Uniform, Clustered, Sparse, Blocks };

struct Shape {
    Spread spread;
    std::uint32_t distinct;
    std::uint32_t maxCount;
};

const Shape shapes[] = {
    {Spread::Uniform, 1, 5},    {Spread::Uniform, 40, 3},       {Spread::Uniform, 700, 50},
    {Spread::Uniform, 6000, 2}, {Spread::Clustered, 300, 1000}, {Spread::Clustered, 4000, 20},
    {Spread::Sparse, 150, 1},   {Spread::Sparse, 400, 30},      {Spread::Sparse, 2500, 3},
    {Spread::Blocks, 100, 1},   {Spread::Blocks, 120, 1},       {Spread::Blocks, 140, 1},
};

std::vector<Color> randomColours(const Shape& shape, bool hasMask, std::mt19937& rng) {
    std::uniform_int_distribution<std::uint32_t> any(0, 255), near(0, 23), pick(0, 4);
    const std::uint32_t maskLimit = hasMask ? 255 : 0;
    std::uniform_int_distribution<std::uint32_t> mask(0, maskLimit);
    std::vector<Color> centres;
    for (int i = 0; i < 5; ++i) centres.emplace_back(mask(rng), any(rng), any(rng), any(rng));

    std::vector<Color> colours;
    while (colours.size() < shape.distinct) {
        switch (shape.spread) {
            case Spread::Uniform:
                colours.emplace_back(mask(rng), any(rng), any(rng), any(rng));
                break;
            case Spread::Clustered: {
                const Color c = centres[pick(rng)];
                const auto jitter = [&](std::uint8_t v) {
                    return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, v + near(rng)));
                };
                colours.emplace_back(jitter(c.alpha), jitter(c.red), jitter(c.green),
                                     jitter(c.blue));
                break;
            }
            case Spread::Sparse: {
                // Level-4 cells are 16 wide; keep the bits below them fixed.
                const auto cell = [&] { return static_cast<std::uint8_t>((any(rng) & 0xF0) | 5); };
                const std::uint8_t a = hasMask ? cell() : 0, r = cell(), g = cell(), b = cell();
                colours.emplace_back(a, r, g, b);
                break;
            }
            case Spread::Blocks: {
                // Single colours in level-3 cells first, then two level-3
                // cells with all their level-4 cells filled; arriving last,
                // those are reduced first and become Split.
                const std::uint32_t slots = hasMask ? 16 : 8;
                const bool block = colours.size() + 2 * slots >= shape.distinct;
                const Color base(mask(rng) & 0xE0, any(rng) & 0xE0, any(rng) & 0xE0,
                                 any(rng) & 0xE0);
                const auto part = [&](std::uint8_t v, std::uint32_t bit) {
                    return static_cast<std::uint8_t>(v + bit * 16 + (any(rng) & 15));
                };
                for (std::uint32_t s = 0; s < (block ? slots : 1); ++s)
                    colours.emplace_back(part(base.alpha, s >> 3 & 1), part(base.red, s >> 2 & 1),
                                         part(base.green, s >> 1 & 1), part(base.blue, s & 1));
                break;
            }
        }
    }
    return colours;
}

// An entry lies at the centre of a cell of some level: every component is
// base + half width, with the a component 0 when its base is 0.
bool isCellCentre(Color e) {
    for (std::uint32_t level = 2; level <= 5; ++level) {
        const std::uint32_t h = 128 >> level;
        const auto centred = [h](std::uint32_t v) { return v % (2 * h) == h; };
        if (centred(e.red) && centred(e.green) && centred(e.blue) &&
            (e.alpha == 0 || centred(e.alpha)))
            return true;
    }
    return false;
}

TEST(OctreeCrossCheck, AgreesWithThePlainAlgorithmOnRandomColourSets) {
    std::uint32_t prunedSets = 0, strandedLookups = 0;
    std::uint32_t seed = 1;
    for (bool hasMask : {false, true}) {
        for (const Shape& shape : shapes) {
            for (int round = 0; round < 3; ++round, ++seed) {
                SCOPED_TRACE(testing::Message() << "mask " << hasMask << ", seed " << seed);
                std::mt19937 rng(seed);
                const std::vector<Color> colours = randomColours(shape, hasMask, rng);
                std::uniform_int_distribution<std::uint32_t> count(1, shape.maxCount);
                std::uniform_int_distribution<std::size_t> which(0, colours.size() - 1);

                RLE::Octree octree(hasMask);
                ReferenceOctree reference(hasMask);
                // First arrivals in one order, repeats scattered afterwards.
                std::vector<Color> samples = colours;
                for (std::size_t i = 0; i < colours.size(); ++i)
                    for (std::uint32_t n = count(rng) - 1; n > 0; --n)
                        samples.push_back(colours[which(rng)]);
                for (Color c : samples) {
                    octree.addColor(c.alpha, c.red, c.green, c.blue);
                    reference.addColor(c.alpha, c.red, c.green, c.blue);
                }
                octree.buildPalette();
                reference.buildPalette();
                prunedSets += reference.prunedNodes() > 0 ? 1 : 0;

                const std::uint32_t size = octree.getPaletteSize();
                ASSERT_EQ(size, reference.palette().size());
                ASSERT_LE(size, 256u);
                for (std::uint32_t i = 0; i < size; ++i) {
                    ASSERT_EQ(octree.getPalette()[i], reference.palette()[i]) << "entry " << i;
                    EXPECT_TRUE(isCellCentre(octree.getPalette()[i]))
                        << octree.getPalette()[i].argb();
                }

                std::vector<Color> probes = colours;
                std::uniform_int_distribution<std::uint32_t> any(0, 0xFFFFFFFF);
                for (int i = 0; i < 3000; ++i)
                    probes.emplace_back(any(rng) & (hasMask ? 0xFFFFFFFF : 0x00FFFFFF));
                // Twice: the second round answers from what the first one learnt.
                probes.insert(probes.end(), probes.begin(), probes.end());
                for (Color c : probes) {
                    const std::uint32_t index =
                        octree.getPaletteIndex(c.alpha, c.red, c.green, c.blue);
                    ASSERT_LT(index, size);
                    ASSERT_EQ(index, reference.paletteIndex(c.alpha, c.red, c.green, c.blue))
                        << c.argb();
                    strandedLookups +=
                        reference.isStranded(c.alpha, c.red, c.green, c.blue) ? 1 : 0;
                }
            }
        }
    }
    // The colour sets have to reach the rare paths for the comparison to mean much.
    EXPECT_GT(prunedSets, 10u);
    EXPECT_GT(strandedLookups, 0u);
}


// The largest tree there is: every level-5 cell with the mask component, and
// 32 frequent cells that become entries on top of the 256 level-2 cells, so
// that the palette has to be pruned.
TEST(OctreeCrossCheck, AgreesOnATreeWithEveryCell) {
    RLE::Octree octree(true);
    ReferenceOctree reference(true);
    const auto add = [&](std::uint32_t cell) {
        const auto part = [cell](std::uint32_t shift) { return (cell >> shift & 31) << 3 | 4; };
        octree.addColor(part(15), part(10), part(5), part(0));
        reference.addColor(part(15), part(10), part(5), part(0));
    };
    constexpr std::uint32_t cells = 1 << 20;
    for (std::uint32_t cell = 0; cell < cells; ++cell) add(cell);
    for (std::uint32_t k = 0; k < 32; ++k)
        for (int i = 0; i < 10000; ++i) add(k * 32771 % cells);
    octree.buildPalette();
    reference.buildPalette();
    ASSERT_GT(reference.prunedNodes(), 0u);

    ASSERT_EQ(octree.getPaletteSize(), reference.palette().size());
    for (std::uint32_t i = 0; i < octree.getPaletteSize(); ++i)
        ASSERT_EQ(octree.getPalette()[i], reference.palette()[i]) << "entry " << i;
    std::mt19937 rng(99);
    for (int i = 0; i < 100000; ++i) {
        const Color c(static_cast<std::uint32_t>(rng()));
        ASSERT_EQ(octree.getPaletteIndex(c.alpha, c.red, c.green, c.blue),
                  reference.paletteIndex(c.alpha, c.red, c.green, c.blue))
            << c.argb();
    }
}

}  // namespace
