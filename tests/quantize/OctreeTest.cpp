/*
 * Feeds small, chosen sets of colours to the octree and compares its palette and lookups with
 * values worked out by hand. The samples pass through built, which adds them in order and then
 * builds the palette; indexOf and entryOf may be used only after that. The expected numbers follow
 * from the cells: one of level n is 256 >> n wide in each component, and its entry lies at its
 * centre. The case of a lookup stranded by pruning also needs ReferenceOctree, to confirm that its
 * samples reach that state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ReferenceOctree.h"
#include "quantize/Octree.h"

namespace {

using RLE::Color;

struct Sample {
    Color colour;
    std::uint32_t count;
};

// The order of the samples matters as well as their counts: each colour is added count times in a
// row before the next one arrives, and first arrival can change the resulting palette.
std::unique_ptr<RLE::Quantizer> built(bool hasMask, const std::vector<Sample>& samples) {
    auto q = std::make_unique<RLE::Octree>(hasMask);
    for (const Sample& s : samples)
        for (std::uint32_t i = 0; i < s.count; ++i)
            q->addColor(s.colour.alpha, s.colour.red, s.colour.green, s.colour.blue);
    q->buildPalette();
    return q;
}

std::uint32_t indexOf(const RLE::Quantizer& q, Color c) {
    return q.getPaletteIndex(c.alpha, c.red, c.green, c.blue);
}

Color entryOf(const RLE::Quantizer& q, Color c) { return q.getPalette()[indexOf(q, c)]; }

TEST(Octree, WorkedExample) {
    const Color colour(0, 200, 100, 50);
    const auto q = built(false, {{colour, 1000}});

    // The 64 grid entries that exist without any samples, plus three more.
    ASSERT_EQ(q->getPaletteSize(), 67u);
    EXPECT_EQ(q->getPalette()[0], Color(0, 32, 32, 32));
    EXPECT_EQ(q->getPalette()[1], Color(0, 32, 32, 96));
    EXPECT_EQ(q->getPalette()[2], Color(0, 32, 96, 32));
    EXPECT_EQ(indexOf(*q, colour), 41u);
    // The level-5 cell is 8 wide and spans 200..207, 96..103 and 48..55, so its centre is 204,
    // 100, 52, or CC 64 34 in hex.
    EXPECT_EQ(q->getPalette()[41].argb(), 0x00CC6434u);
    // Never added: leaves the colour's path at level 3 and takes its entry.
    EXPECT_EQ(entryOf(*q, Color(0, 210, 100, 50)), Color(0, 208, 112, 48));
    EXPECT_EQ(q->getMaxColors(), 256u);
}

TEST(Octree, OrderOfFirstArrivalDecidesTheRareColour) {
    const Sample frequent{Color(0, 200, 100, 50), 1000}, rare{Color(0, 10, 10, 10), 3};
    struct Case {
        std::vector<Sample> samples;
        std::uint32_t size;
        Color rareEntry;
    };
    // The rare colour's level-4 cell spans 0..15 with centre 8, its level-5 cell 8..15 with centre
    // 12. The entry therefore shows which level the colour ended at.
    const Case cases[] = {
        {{frequent, rare}, 69, Color(0, 8, 8, 8)},     // merged into its level-4 cell
        {{rare, frequent}, 70, Color(0, 12, 12, 12)},  // an entry of its own
    };
    for (const Case& c : cases) {
        const auto q = built(false, c.samples);
        EXPECT_EQ(q->getPaletteSize(), c.size);
        EXPECT_EQ(entryOf(*q, rare.colour), c.rareEntry) << c.size;
        EXPECT_EQ(q->getPalette()[indexOf(*q, frequent.colour)].argb(), 0x00CC6434u);
    }
}

// Bits 7 and 6 of r, g and b select one of the 64 grid entries.
std::uint32_t gridIndex(Color c) {
    // The three top bits choose one of eight blocks of eight entries, the next three the place
    // within it. For 200, 100, 50 this gives 32 + 4 + 2 = 38.
    return 32 * (c.red >> 7) + 16 * (c.green >> 7) + 8 * (c.blue >> 7) + 4 * (c.red >> 6 & 1) +
           2 * (c.green >> 6 & 1) + (c.blue >> 6 & 1);
}

TEST(Octree, WithoutSamplesThePaletteIsTheGrid) {
    for (bool hasMask : {false, true}) {
        const auto q = built(hasMask, {});
        ASSERT_EQ(q->getPaletteSize(), 64u);
        for (std::uint32_t i = 0; i < 64; ++i) {
            const Color e = q->getPalette()[i];
            EXPECT_EQ(gridIndex(e), i);
            EXPECT_EQ(e.alpha, 0);
            // Level-2 cells are 64 wide, so the centres are 32, 96, 160 and 224.
            for (std::uint8_t v : {e.red, e.green, e.blue}) EXPECT_EQ(v % 64, 32) << i;
        }
        EXPECT_EQ(q->getPalette()[63], Color(0, 224, 224, 224));
        // Masked colours too fall back onto the grid, which keeps a = 0.
        for (std::uint32_t a : {0u, 100u, 200u, 255u})
            for (std::uint32_t v = 0; v < 256; v += 15) {
                const Color c(a, v, 255 - v, v * 7 % 256);
                EXPECT_EQ(indexOf(*q, c), gridIndex(c)) << hasMask << " " << c.argb();
            }
    }
}

TEST(Octree, EntriesAreCellCentres) {
    struct Case {
        const char* name;
        bool hasMask;
        std::vector<Sample> samples;
        Color probe, entry;
    };
    const Color white(0, 255, 255, 255), black(0, 0, 0, 0);
    const Color low(0, 8, 8, 8), high(0, 15, 15, 15);  // one level-5 cell
    const Color grey(0, 40, 40, 40), greyEntry(0, 44, 44, 44);
    const auto masked = [](std::uint8_t a, Color c) { return Color(a, c.red, c.green, c.blue); };
    // White lies in the level-5 cell 248..255, which gives 252, and grey 40 in 40..47, which gives
    // 44. Mask values follow the same rule: 255 gives 252 and 8 gives 12.
    std::vector<Case> cases = {
        {"white", false, {{white, 1}}, white, Color(0, 252, 252, 252)},
        {"black", false, {{black, 1}}, black, Color(0, 4, 4, 4)},
        {"one cell, low", false, {{low, 1}, {high, 1}}, low, Color(0, 12, 12, 12)},
        {"one cell, high", false, {{low, 1}, {high, 1}}, high, Color(0, 12, 12, 12)},
        {"mask 255", true, {{masked(255, grey), 1}}, masked(255, grey), masked(252, greyEntry)},
        {"mask 8", true, {{masked(8, grey), 1}}, masked(8, grey), masked(12, greyEntry)},
        {"no mask component", false, {{masked(200, grey), 1}}, masked(255, grey), greyEntry},
    };
    // Mask values 1..7 lie in a cell whose a base is 0, so the entry keeps a = 0.
    for (std::uint8_t a = 1; a <= 7; ++a)
        cases.push_back({"mask 1..7", true, {{masked(a, grey), 1}}, masked(a, grey), greyEntry});
    for (const Case& c : cases)
        EXPECT_EQ(entryOf(*built(c.hasMask, c.samples), c.probe), c.entry) << c.name;
}

TEST(Octree, WithoutMaskComponentTheMaskValueChangesNothing) {
    std::vector<Sample> plain, masked;
    for (std::uint32_t i = 0; i < 600; ++i) {
        // The factors are odd, so the first 256 values of i give 256 different colours and later
        // ones repeat them.
        const Color c(0, i * 37 % 256, i * 11 % 256, i * 5 % 256);
        plain.push_back({c, 1 + i % 5});
        masked.push_back({Color(static_cast<std::uint8_t>(i), c.red, c.green, c.blue), 1 + i % 5});
    }
    const auto p = built(false, plain), m = built(false, masked);
    ASSERT_EQ(p->getPaletteSize(), m->getPaletteSize());
    for (std::uint32_t i = 0; i < p->getPaletteSize(); ++i) {
        EXPECT_EQ(p->getPalette()[i], m->getPalette()[i]);
        EXPECT_EQ(m->getPalette()[i].alpha, 0);
    }
    for (const Sample& s : masked) {
        const Color c = s.colour;
        // Looking up with 255 rather than the sample's own mask value shows that lookups ignore it
        // too.
        EXPECT_EQ(m->getPaletteIndex(255, c.red, c.green, c.blue),
                  indexOf(*p, Color(0, c.red, c.green, c.blue)));
    }
}

// The rule runs one way only: in the grid test, mask values 200 and 255 land on entries with a =
// 0.
TEST(Octree, LookupsBelowMask128NeverReachTheUpperHalf) {
    std::vector<Sample> samples;
    for (std::uint32_t i = 0; i < 3000; ++i)
        samples.push_back({Color(i * 2654435761u), 1 + i % 3});  // mostly a >= 128
    const auto q = built(true, samples);
    for (std::uint32_t i = 0; i < 5000; ++i) {
        const Color c((i * 40503u) & 0x7FFFFFFF);
        EXPECT_LT(entryOf(*q, c).alpha, 128) << c.argb();
    }
}

TEST(Octree, HasNoPaletteBeforeItIsBuilt) {
    for (bool hasMask : {false, true}) {
        RLE::Octree q(hasMask);
        q.addColor(1, 2, 3, 4);
        EXPECT_EQ(q.getPaletteSize(), 0u);
        EXPECT_EQ(q.getPalette(), nullptr);
    }
}

// Sixteen colours fill every level-4 cell of the first level-3 cell, which
// becomes Split. Colours in 84 other level-3 cells push the palette far past
// 256, so pruning strips that first level-3 cell of all its children: a lookup
// into it finds neither an entry nor a child and takes the nearest entry.
TEST(Octree, LookupStrandedByPruningTakesTheNearestEntry) {
    std::vector<Sample> samples;
    // Starting at 1 keeps these colours out of the first level-3 cell, which the next loop fills.
    // The last one, i = 84, is 37, 69, 133.
    for (std::uint32_t i = 1; i <= 84; ++i)
        samples.push_back(
            {Color(0, (i >> 6 & 7) * 32 + 5, (i >> 3 & 7) * 32 + 5, (i & 7) * 32 + 5), 1});
    for (std::uint32_t s = 0; s < 16; ++s)  // last, so reduced first
        samples.push_back(
            {Color((s >> 3 & 1) * 16, (s >> 2 & 1) * 16, (s >> 1 & 1) * 16, (s & 1) * 16), 1});

    ReferenceOctree reference(true);
    for (const Sample& s : samples)
        reference.addColor(s.colour.alpha, s.colour.red, s.colour.green, s.colour.blue);
    reference.buildPalette();
    const auto q = built(true, samples);

    const Color probe(0, 1, 2, 3);
    // Without this check the test could pass on an ordinary lookup, should a change to the samples
    // or to pruning leave the probe's cell with an entry.
    ASSERT_TRUE(reference.isStranded(probe.alpha, probe.red, probe.green, probe.blue));
    ASSERT_LE(q->getPaletteSize(), 256u);
    // The strict comparison keeps the lowest index among equally near entries, so the octree has
    // to settle ties the same way. The a component counts like the others; the probe's is 0, hence
    // the plain square.
    std::uint32_t nearest = 0, best = ~0u;
    for (std::uint32_t i = 0; i < q->getPaletteSize(); ++i) {
        const Color e = q->getPalette()[i];
        const std::uint32_t d = e.alpha * e.alpha + (e.red - 1) * (e.red - 1) +
                                (e.green - 2) * (e.green - 2) + (e.blue - 3) * (e.blue - 3);
        if (d < best) best = d, nearest = i;
    }
    EXPECT_EQ(indexOf(*q, probe), nearest);
}

}  // namespace
