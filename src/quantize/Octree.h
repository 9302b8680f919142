#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/Color.h"
#include "quantize/Quantizer.h"

namespace RLE {

// Reduces any number of colours to at most 256 palette entries and maps every
// colour, also one never added, to one of them.
//
// Samples are filed into a tree over (a, r, g, b) whose leaves, five levels
// below the root, stand for the top five bits of each component. buildPalette
// plants a 64-entry grid at level 2, then decides from level 4 up to level 2,
// newest node first, which cells become entries by comparing their sample
// counts with the samples still unrepresented per free palette slot, and prunes
// levels 4 and 3 until at most 256 entries remain. An entry's colour is the
// centre of its cell; entries are numbered depth first.
//
// Without the mask component a node has 8 child slots and `a` is ignored
// (taken as 0), so a stray mask value cannot index past the slots; with it a
// node has 16 and `a` is the slot's top bit. Only the low 8 bits of each
// component count.
//
// A lookup follows the colour down to the deepest entry on its path and, where
// the path breaks off, turns to the nearest existing neighbour slot. Where
// pruning stripped a Split node of all its children, nothing is left to turn
// to, and the lookup takes the entry nearest to the colour by squared distance
// over (a, r, g, b), the lowest index on ties.
//
// Nodes live in one arena and refer to each other by 32-bit index; leaves own
// no child slots. Lookups remember their answers, so one octree must not be
// looked up from two threads at once.
class Octree final : public Quantizer {
public:
    explicit Octree(bool hasMask);

    void addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) override;
    // count samples of one colour at once, as count calls of addColor.
    void addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t count);
    void buildPalette() override;
    std::uint32_t getMaxColors() const override { return maxColors; }
    const Color* getPalette() const override { return palette.get(); }
    std::uint32_t getPaletteSize() const override { return palette ? paletteSize : 0; }
    std::uint32_t getPaletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                  std::uint32_t b) const override;

private:
    enum class NodeState : std::uint8_t {
        Undecided = 0,  // ordinary node, not (yet) a palette entry
        Split = 1,      // every slot held a kept child when it was reduced
        PaletteEntry = 2,
    };

    struct Node {
        std::uint32_t pixelCount = 0;
        std::uint32_t paletteIndex = 0;
        std::uint32_t children = noChildren;  // first of childCount entries in `slots`
        std::uint8_t level = 0;
        NodeState state = NodeState::Undecided;
        Color base;  // lowest value of the cell in each component

        bool isLeaf() const { return children == noChildren; }
    };

    static constexpr std::uint32_t maxColors = 256;
    static constexpr std::uint32_t depth = 5;
    static constexpr std::uint32_t noChildren = 0xFFFFFFFF;
    static constexpr std::uint32_t root = 0;  // so 0 in a slot means "empty"
    static constexpr std::uint32_t stranded = 0xFFFFFFFF;

    Color sample(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) const;
    std::uint32_t childSlot(Color c, std::uint32_t level) const;
    static std::uint32_t blockOf(Color c);
    static std::uint32_t cellInBlock(Color c);
    std::uint32_t cellsPerBlock() const { return hasMask ? 4096 : 512; }
    std::uint32_t& samplesOf(Color c);
    void makeBlock(std::unique_ptr<std::uint32_t[]>& block) const;
    std::uint32_t& slot(std::uint32_t node, std::uint32_t index);
    std::uint32_t slot(std::uint32_t node, std::uint32_t index) const;
    void createPath(Color c);
    std::uint32_t createChild(std::uint32_t parent, std::uint32_t s);
    void countLeafSamples();
    void seedGrid(std::uint32_t node);
    void markAsEntry(Node& node);
    std::uint32_t threshold() const;
    void reduceNode(std::uint32_t node);
    void pruneChildren(std::uint32_t node, std::uint32_t parentLevel);
    std::uint32_t countEntries(std::uint32_t node) const;
    void assignPaletteEntries(std::uint32_t node, std::uint32_t& counter);
    // From node, which must lie on the colour's path with no turn above it.
    std::uint32_t walk(Color c, std::uint32_t node) const;
    // A lookup not answered by knownIndices.
    std::uint32_t resolveIndex(Color c) const;
    std::uint32_t findIndex(Color c) const;
    std::uint32_t firstSibling(std::uint32_t node, std::uint32_t s) const;
    void compactTree();
    void prepareLookups();
    std::uint32_t levelTwoNode(std::uint32_t block) const;
    bool fillCellIndices();
    bool fillCellIndices(std::uint32_t node, std::uint32_t level, std::uint32_t r, std::uint32_t g, std::uint32_t b);
    void fillCube(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t size, std::uint32_t index);
    std::uint32_t copySubtree(std::uint32_t node, std::vector<Node>& toNodes,
                              std::vector<std::uint32_t>& toSlots) const;

    bool hasMask;
    std::uint32_t childCount;
    std::uint32_t unassignedPixels = 0;
    std::uint32_t paletteSize = 0;
    std::vector<Node> nodes;           // the arena; nodes[root] is the root
    std::vector<std::uint32_t> slots;  // child slots of the inner nodes, 0 = empty
    // For the levels that are reduced (2..4), their inner nodes in order of creation.
    std::array<std::vector<std::uint32_t>, depth> levelLists;
    // Samples per level-5 cell while collecting; a cell's leaf exists once its
    // count is above 0. Counting here rather than in the leaves costs one
    // array access per sample. The counts come in blocks, one per level-2
    // cell, made when that cell gets its first sample, so a small image pays
    // only for the few blocks it uses, not for all 2^20 cells.
    std::array<std::unique_ptr<std::uint32_t[]>, 256> cellSamples;
    // Palette index + 1 of every level-5 cell that a lookup resolved, 0 while
    // unknown: a lookup's walk depends on nothing but the cell, unless it is
    // stranded. Blocks exist for the level-2 cells that had samples, where
    // nearly all lookups land, and are made for the other level-2 nodes at
    // their first lookup; lookups elsewhere walk every time.
    mutable std::array<std::unique_ptr<std::uint16_t[]>, 256> knownIndices;
    // Every block's level-2 node (0: none), where the walks of its cells may
    // start: every such walk passes it without a turn.
    std::array<std::uint32_t, 256> blockNodes{};
    // Without the mask component, the index of every one of the 32^3 level-5
    // cells, worked out at once by one pass over the tree: a lookup is then a
    // single read from a table that stays in cache. Made for small images
    // too: a sprite's dithered colours stray into cells no sample had, and
    // the walks for those cost more than the pass. Not made where some
    // lookup would be stranded.
    std::unique_ptr<std::uint8_t[]> cellIndices;
    std::unique_ptr<Color[]> palette;
};

// Collecting and lookups run once per pixel, so their common steps are
// inline: the writer calls them through the concrete type.

// Only the low 8 bits of a component count; without the mask component a is 0.
inline Color Octree::sample(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) const {
    return Color(static_cast<std::uint8_t>(hasMask ? a : 0), static_cast<std::uint8_t>(r),
                 static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
}

// A level-5 cell stands for the top five bits of each component: bits 7..6
// pick the block of a level-2 cell, bits 5..3 the cell within it.
inline std::uint32_t Octree::blockOf(Color c) {
    const auto top = [](std::uint8_t v) { return std::uint32_t{v} >> 6; };
    return top(c.alpha) << 6 | top(c.red) << 4 | top(c.green) << 2 | top(c.blue);
}

inline std::uint32_t Octree::cellInBlock(Color c) {
    const auto low = [](std::uint8_t v) { return std::uint32_t{v} >> 3 & 7; };
    return low(c.alpha) << 9 | low(c.red) << 6 | low(c.green) << 3 | low(c.blue);
}

inline std::uint32_t& Octree::samplesOf(Color c) {
    std::unique_ptr<std::uint32_t[]>& block = cellSamples[blockOf(c)];
    if (!block) [[unlikely]]
        makeBlock(block);
    return block[cellInBlock(c)];
}

inline void Octree::addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    addColor(a, r, g, b, 1);
}

inline void Octree::addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                             std::uint32_t count) {
    const Color c = sample(a, r, g, b);
    std::uint32_t& samples = samplesOf(c);
    if (samples == 0) [[unlikely]]
        createPath(c);
    samples += count;
    unassignedPixels += count;
}

// Runs once per pixel written: most lookups end at a remembered answer.
inline std::uint32_t Octree::getPaletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                             std::uint32_t b) const {
    if (cellIndices) return cellIndices[(r & 0xF8) << 7 | (g & 0xF8) << 2 | (b & 0xFF) >> 3];
    const Color c = sample(a, r, g, b);
    if (const std::uint16_t* block = knownIndices[blockOf(c)].get())
        if (const std::uint16_t known = block[cellInBlock(c)]) return known - 1u;
    return resolveIndex(c);
}

}  // namespace RLE
