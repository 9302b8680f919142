/*
 * Builds a palette of at most 256 colours from a tree of pixel counts and maps colours to its
 * entries. addColor() counts pixels in leaves five levels down; buildPalette() merges rare cells
 * upwards, prunes if too many entries remain and numbers the rest; the lookups then walk the
 * finished tree. The totals unassignedPixels and paletteSize steer the merging, since they set how
 * many pixels earn a cell an entry. Add every colour first, build once, and look up only after
 * that.
 */
#include "ReferenceOctree.h"

namespace {

constexpr std::uint32_t maxColors = 256;
constexpr std::uint32_t depth = 5;
// XORed with a slot to list its siblings, nearest kinds first: slot 5 tries 4, 7, 1, 6 and so on.
// The first seven leave the alpha bit alone and are the only ones used without a mask.
constexpr std::uint32_t siblingMasks[] = {1, 2, 4, 3, 5, 6, 7, 8, 9, 10, 12, 11, 13, 14, 15};

}  // namespace

ReferenceOctree::ReferenceOctree(bool hasMask)
    : hasMask(hasMask), childCount(hasMask ? 16 : 8), levelLists(depth, nullptr) {
    root = makeNode(0, 0, 0, 0, 0);
}

std::unique_ptr<ReferenceOctree::Node> ReferenceOctree::makeNode(std::uint32_t level,
                                                                 std::uint32_t a, std::uint32_t r,
                                                                 std::uint32_t g, std::uint32_t b) {
    auto node = std::make_unique<Node>();
    node->isLeaf = level == depth;
    node->level = level;
    node->a = a;
    node->r = r;
    node->g = g;
    node->b = b;
    if (!node->isLeaf) {
        node->children.resize(childCount);
        node->nextInLevel = levelLists[level];
        levelLists[level] = node.get();
    }
    return node;
}

// Level 0 looks at bit 7 and level 4 at bit 3, so the lowest three bits never count. Without a
// mask, red 200, green 100, blue 50 gives slot 4 at level 0 and slot 6 at level 1.
std::uint32_t ReferenceOctree::slotOf(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                      std::uint32_t b, std::uint32_t level) const {
    const std::uint32_t shift = 7 - level;
    const std::uint32_t aBit = hasMask ? (a >> shift & 1) : 0;
    return 8 * aBit + 4 * (r >> shift & 1) + 2 * (g >> shift & 1) + (b >> shift & 1);
}

ReferenceOctree::Node& ReferenceOctree::child(Node& parent, std::uint32_t slot) {
    std::unique_ptr<Node>& c = parent.children[slot];
    if (!c) {
        const std::uint32_t half = 128 >> parent.level;
        c = makeNode(parent.level + 1, parent.a + (slot >> 3 & 1) * half,
                     parent.r + (slot >> 2 & 1) * half, parent.g + (slot >> 1 & 1) * half,
                     parent.b + (slot & 1) * half);
    }
    return *c;
}

void ReferenceOctree::addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    unassignedPixels += 1;
    Node* node = root.get();
    while (!node->isLeaf) node = &child(*node, slotOf(a, r, g, b, node->level));
    node->pixelCount += 1;
}

void ReferenceOctree::buildPalette() {
    seedGrid(*root, 2);
    // Deepest first: children are settled before their parent, and the list of their level is
    // empty before any of them is deleted, so no list is left with a dangling pointer.
    for (std::uint32_t level : {4u, 3u, 2u}) {
        while (Node* node = levelLists[level]) {
            levelLists[level] = node->nextInLevel;
            reduceNode(*node);
        }
    }
    if (paletteSize > maxColors) {
        // Level 2 is never pruned: it has at most 16 * 16 = 256 nodes, which fit the palette by
        // themselves.
        for (std::uint32_t level : {4u, 3u}) {
            bool removed = true;
            while (paletteSize > maxColors && removed) {
                removed = pruneOne(*root, level);
                pruned += removed ? 1 : 0;
            }
        }
    }
    entries.assign(paletteSize, RLE::Color());
    assignPaletteEntries(*root);
}

void ReferenceOctree::seedGrid(Node& node, std::uint32_t targetLevel) {
    // Slots 0 to 7 leave the alpha bit clear, so the grid is 8 * 8 = 64 cells.
    for (std::uint32_t slot = 0; slot < 8; ++slot) {
        Node& c = child(node, slot);
        if (c.level == targetLevel)
            markAsEntry(c);
        else
            seedGrid(c, targetLevel);
    }
}

void ReferenceOctree::markAsEntry(Node& node) {
    if (node.state == State::PaletteEntry) return;
    node.state = State::PaletteEntry;
    paletteSize += 1;
    unassignedPixels -= node.pixelCount;
}

void ReferenceOctree::reduceNode(Node& node) {
    std::uint32_t kept = 0;
    for (std::uint32_t slot = 0; slot < childCount; ++slot) {
        std::unique_ptr<Node>& c = node.children[slot];
        if (!c) continue;
        if (c->state != State::Undecided) {
            kept += 1;
            continue;
        }
        // The average number of pixels per free entry, worked out anew for each child because
        // markAsEntry() changes both totals. With 19200 pixels left and 64 entries taken it is
        // 100; with fewer pixels than free entries it is 0 and the child is kept whatever its
        // count.
        const std::uint32_t threshold =
            maxColors > paletteSize ? unassignedPixels / (maxColors - paletteSize) : 0xFFFFFFFF;
        if (c->pixelCount >= threshold) {
            markAsEntry(*c);
            kept += 1;
        } else {
            node.pixelCount += c->pixelCount;
            c.reset();
        }
    }
    // With no child kept, the node turns into a leaf holding their pixels, for its parent to
    // judge. Level 2 is the last level reduced, so there the node becomes an entry instead.
    if (kept == 0 && node.level != 2) {
        node.children.clear();
        node.isLeaf = true;
    } else if (kept == childCount) {
        if (node.state == State::PaletteEntry) paletteSize -= 1;
        node.state = State::Split;
    } else {
        markAsEntry(node);
    }
}

bool ReferenceOctree::pruneOne(Node& node, std::uint32_t level) {
    if (node.isLeaf) return false;
    if (node.level == level - 1) {
        for (std::unique_ptr<Node>& c : node.children) {
            if (!c) continue;
            node.pixelCount += c->pixelCount;
            paletteSize -= countEntries(*c);
            // The parent is not made an entry, so a split node can lose all its children this way;
            // find() then has to search the whole palette.
            c.reset();
            return true;
        }
        return false;
    }
    for (std::unique_ptr<Node>& c : node.children)
        if (c && pruneOne(*c, level)) return true;
    return false;
}

std::uint32_t ReferenceOctree::countEntries(const Node& node) const {
    std::uint32_t count = node.state == State::PaletteEntry ? 1 : 0;
    for (const std::unique_ptr<Node>& c : node.children)
        if (c) count += countEntries(*c);
    return count;
}

void ReferenceOctree::assignPaletteEntries(Node& node) {
    if (node.state == State::PaletteEntry) {
        node.paletteIndex = numbered;
        // Half the cell's width, so the entry is the cell's centre: a level 2 cell with red from
        // 64 to 127 gets 96. Alpha stays 0 in cells that start at 0.
        const std::uint32_t h = 128 >> node.level;
        const std::uint32_t a = node.a > 0 ? node.a + h : 0;
        entries[numbered] =
            RLE::Color(a << 24 | (node.r + h) << 16 | (node.g + h) << 8 | (node.b + h));
        numbered += 1;
    }
    if (node.isLeaf) return;
    for (const std::unique_ptr<Node>& c : node.children)
        if (c) assignPaletteEntries(*c);
}

ReferenceOctree::Lookup ReferenceOctree::find(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                              std::uint32_t b) const {
    const Node* node = root.get();
    for (;;) {
        const std::uint32_t slot = node->isLeaf ? 0 : slotOf(a, r, g, b, node->level);
        if (!node->isLeaf && node->children[slot]) {
            node = node->children[slot].get();
            continue;
        }
        if (node->state == State::PaletteEntry) return {node->paletteIndex, false};
        const Node* sibling = nullptr;
        for (std::uint32_t i = 0; i + 1 < childCount && !node->isLeaf && !sibling; ++i)
            sibling = node->children[slot ^ siblingMasks[i]].get();
        if (sibling) {
            // The walk goes on below the sibling with the colour's own bits. Each move goes one
            // level down, so the loop ends.
            node = sibling;
            continue;
        }
        // Stranded: the nearest entry over (a, r, g, b), the lowest index on ties.
        const RLE::Color c(hasMask ? a : 0, r, g, b);
        const auto distance = [c](RLE::Color e) {
            const auto sq = [](int x, int y) { return (x - y) * (x - y); };
            return sq(c.alpha, e.alpha) + sq(c.red, e.red) + sq(c.green, e.green) +
                   sq(c.blue, e.blue);
        };
        std::uint32_t best = 0;
        for (std::uint32_t i = 0; i < entries.size(); ++i)
            if (distance(entries[i]) < distance(entries[best])) best = i;
        return {best, true};
    }
}

std::uint32_t ReferenceOctree::paletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                            std::uint32_t b) const {
    return find(a, r, g, b).index;
}

bool ReferenceOctree::isStranded(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                 std::uint32_t b) const {
    return find(a, r, g, b).stranded;
}
