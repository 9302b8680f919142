#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image/Color.h"

// A plain, slow rendering of the octree quantizer: one heap node per cell,
// linked level lists, and a search from the root for every pruned node, each
// step written out as simply as it can be. The tests compare RLE::Octree,
// which gets the same results by faster means, with it on many inputs.
class ReferenceOctree {
public:
    explicit ReferenceOctree(bool hasMask);

    void addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b);
    void buildPalette();

    const std::vector<RLE::Color>& palette() const { return entries; }
    std::uint32_t paletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                               std::uint32_t b) const;
    // Whether the lookup of the colour stops at a node that is no entry and
    // has no child at all, and so has to take the nearest entry.
    bool isStranded(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) const;
    std::uint32_t prunedNodes() const { return pruned; }

private:
    enum class State { Undecided, Split, PaletteEntry };

    struct Node {
        bool isLeaf = false;
        State state = State::Undecided;
        std::uint32_t level = 0;
        std::uint32_t pixelCount = 0;
        std::uint32_t a = 0, r = 0, g = 0, b = 0;
        Node* nextInLevel = nullptr;
        std::vector<std::unique_ptr<Node>> children;
        std::uint32_t paletteIndex = 0;
    };

    struct Lookup {
        std::uint32_t index;
        bool stranded;
    };

    std::unique_ptr<Node> makeNode(std::uint32_t level, std::uint32_t a, std::uint32_t r,
                                   std::uint32_t g, std::uint32_t b);
    std::uint32_t slotOf(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b,
                         std::uint32_t level) const;
    Node& child(Node& parent, std::uint32_t slot);
    void seedGrid(Node& node, std::uint32_t targetLevel);
    void markAsEntry(Node& node);
    void reduceNode(Node& node);
    bool pruneOne(Node& node, std::uint32_t level);
    std::uint32_t countEntries(const Node& node) const;
    void assignPaletteEntries(Node& node);
    Lookup find(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) const;

    bool hasMask;
    std::uint32_t childCount;
    std::uint32_t unassignedPixels = 0;
    std::uint32_t paletteSize = 0;
    std::uint32_t pruned = 0;
    std::uint32_t numbered = 0;
    std::vector<Node*> levelLists;
    std::unique_ptr<Node> root;
    std::vector<RLE::Color> entries;
};
