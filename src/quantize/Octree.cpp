#include "quantize/Octree.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "quantize/NearestEntry.h"

namespace RLE {

namespace {

// Lookups that leave their path try the neighbour slots in this order: the b
// bit, g, r, two of them, all three; with 16 slots then the same patterns with
// the a bit flipped as well.
constexpr std::uint32_t siblingOrder[] = {1, 2, 4, 3, 5, 6, 7, 8, 9, 10, 12, 11, 13, 14, 15};

constexpr std::uint32_t seededLevel = 2;
constexpr std::uint32_t seededSlots = 8;
constexpr std::uint32_t noFreeSlotThreshold = 0xFFFFFFFF;
// Arenas up to this many nodes (some 100 KiB with their slots) are not compacted.
constexpr std::size_t smallArena = 4096;
constexpr std::size_t initialNodes = 1024;

std::uint32_t bit(std::uint8_t component, std::uint32_t shift) { return component >> shift & 1; }

}  // namespace

Octree::Octree(bool hasMask) : hasMask(hasMask), childCount(hasMask ? 16 : 8) {
    // Room for a sprite's tree from the start spares the arena its first
    // rounds of growing and copying.
    nodes.reserve(initialNodes);
    slots.reserve(std::size_t{initialNodes} * childCount / 2);
    Node top;
    top.children = 0;
    nodes.push_back(top);
    slots.resize(childCount, 0);
}

std::uint32_t Octree::childSlot(Color c, std::uint32_t level) const {
    const std::uint32_t shift = 7 - level;
    return bit(c.alpha, shift) << 3 | bit(c.red, shift) << 2 | bit(c.green, shift) << 1 |
           bit(c.blue, shift);
}

void Octree::makeBlock(std::unique_ptr<std::uint32_t[]>& block) const {
    block = std::make_unique<std::uint32_t[]>(cellsPerBlock());
}

std::uint32_t& Octree::slot(std::uint32_t node, std::uint32_t index) {
    return slots[nodes[node].children + index];
}

std::uint32_t Octree::slot(std::uint32_t node, std::uint32_t index) const {
    return slots[nodes[node].children + index];
}

// Creates the nodes down to the colour's leaf that do not exist yet.
void Octree::createPath(Color c) {
    std::uint32_t node = root;
    while (!nodes[node].isLeaf()) {
        const std::uint32_t s = childSlot(c, nodes[node].level);
        const std::uint32_t child = slot(node, s);
        node = child != 0 ? child : createChild(node, s);
    }
}

std::uint32_t Octree::createChild(std::uint32_t parent, std::uint32_t s) {
    const Node& p = nodes[parent];
    const auto half = static_cast<std::uint8_t>(128 >> p.level);
    Node child;
    child.level = static_cast<std::uint8_t>(p.level + 1);
    child.base = Color(static_cast<std::uint8_t>(p.base.alpha + (s >> 3 & 1) * half),
                       static_cast<std::uint8_t>(p.base.red + (s >> 2 & 1) * half),
                       static_cast<std::uint8_t>(p.base.green + (s >> 1 & 1) * half),
                       static_cast<std::uint8_t>(p.base.blue + (s & 1) * half));
    // Linked into the tree last, so a failed allocation leaves no trace in it.
    const auto index = static_cast<std::uint32_t>(nodes.size());
    if (child.level < depth) {
        child.children = static_cast<std::uint32_t>(slots.size());
        slots.resize(slots.size() + childCount, 0);
    }
    nodes.push_back(child);
    if (child.level >= seededLevel && child.level < depth)
        levelLists[child.level].push_back(index);
    slot(parent, s) = index;
    return index;
}

void Octree::buildPalette() {
    countLeafSamples();
    seedGrid(root);
    for (std::uint32_t level : {4u, 3u, 2u}) {
        // Newest node first: the result depends on the order colours first arrived.
        const std::vector<std::uint32_t>& list = levelLists[level];
        for (auto node = list.rbegin(); node != list.rend(); ++node) reduceNode(*node);
    }
    for (std::uint32_t level : {4u, 3u}) pruneChildren(root, level - 1);

    palette = std::make_unique<Color[]>(paletteSize);
    std::uint32_t counter = 0;
    assignPaletteEntries(root, counter);
    if (nodes.size() > smallArena) compactTree();
    levelLists = {};
    prepareLookups();
}

void Octree::countLeafSamples() {
    for (Node& n : nodes)
        if (n.level == depth) n.pixelCount = samplesOf(n.base);
}

// Makes sure the level-2 nodes of slots 0..7 below the level-1 nodes of slots
// 0..7 exist, and makes those 64 nodes palette entries.
void Octree::seedGrid(std::uint32_t node) {
    for (std::uint32_t s = 0; s < seededSlots; ++s) {
        std::uint32_t child = slot(node, s);
        if (child == 0) child = createChild(node, s);
        if (nodes[child].level == seededLevel)
            markAsEntry(nodes[child]);
        else
            seedGrid(child);
    }
}

void Octree::markAsEntry(Node& node) {
    if (node.state == NodeState::PaletteEntry) return;
    node.state = NodeState::PaletteEntry;
    ++paletteSize;
    unassignedPixels -= node.pixelCount;
}

// Samples still unrepresented per free palette slot; recomputed for every
// child, since both counters move as children become entries.
std::uint32_t Octree::threshold() const {
    if (paletteSize >= maxColors) return noFreeSlotThreshold;
    return unassignedPixels / (maxColors - paletteSize);
}

// Keeps the children that are decided or have enough samples, merges the
// others into the node, then decides about the node itself.
void Octree::reduceNode(std::uint32_t node) {
    std::uint32_t kept = 0;
    for (std::uint32_t s = 0; s < childCount; ++s) {
        std::uint32_t& child = slot(node, s);
        if (child == 0) continue;
        Node& c = nodes[child];
        if (c.state == NodeState::Undecided) {
            if (c.pixelCount < threshold()) {
                // Children are reduced before their parent, so an undecided
                // child has no children left: merging takes no subtree along.
                nodes[node].pixelCount += c.pixelCount;
                child = 0;
                continue;
            }
            markAsEntry(c);
        }
        ++kept;
    }

    Node& n = nodes[node];
    if (kept == 0 && n.level != seededLevel) {
        // Its parent decides about it when the next level up is reduced.
        n.children = noChildren;
    } else if (kept == childCount) {
        if (n.state == NodeState::PaletteEntry) --paletteSize;
        n.state = NodeState::Split;
    } else {
        markAsEntry(n);
    }
}

// Removes the children of the nodes at parentLevel, taking those nodes in
// depth-first order and their children in slot order, until the palette fits.
// This removes the nodes that a search from the root for the first removable
// child would find one after the other, but visits every node once. The
// removed samples are not added to the parent: every node is decided by now,
// and counts are no longer read.
void Octree::pruneChildren(std::uint32_t node, std::uint32_t parentLevel) {
    if (nodes[node].isLeaf()) return;
    for (std::uint32_t s = 0; s < childCount && paletteSize > maxColors; ++s) {
        std::uint32_t& child = slot(node, s);
        if (child == 0) continue;
        if (nodes[node].level == parentLevel) {
            paletteSize -= countEntries(child);
            child = 0;
        } else {
            pruneChildren(child, parentLevel);
        }
    }
}

std::uint32_t Octree::countEntries(std::uint32_t node) const {
    std::uint32_t count = nodes[node].state == NodeState::PaletteEntry ? 1 : 0;
    if (nodes[node].isLeaf()) return count;
    for (std::uint32_t s = 0; s < childCount; ++s)
        if (const std::uint32_t child = slot(node, s)) count += countEntries(child);
    return count;
}

// Numbers the entries depth first, an entry before the entries inside its
// cell, and gives each the colour of its cell's centre.
void Octree::assignPaletteEntries(std::uint32_t node, std::uint32_t& counter) {
    Node& n = nodes[node];
    if (n.state == NodeState::PaletteEntry) {
        n.paletteIndex = counter;
        const auto h = static_cast<std::uint8_t>(128 >> n.level);
        // Mask values below the first cell boundary (a base 0) stay 0.
        const std::uint8_t a = n.base.alpha > 0 ? static_cast<std::uint8_t>(n.base.alpha + h) : 0;
        palette[counter] = Color(a, static_cast<std::uint8_t>(n.base.red + h),
                                 static_cast<std::uint8_t>(n.base.green + h),
                                 static_cast<std::uint8_t>(n.base.blue + h));
        ++counter;
    }
    if (n.isLeaf()) return;
    for (std::uint32_t s = 0; s < childCount; ++s)
        if (const std::uint32_t child = slot(node, s)) assignPaletteEntries(child, counter);
}

std::uint32_t Octree::resolveIndex(Color c) const {
    const std::uint32_t b = blockOf(c);
    std::unique_ptr<std::uint16_t[]>& block = knownIndices[b];
    if (!block) {
        // Dithering takes colours into blocks that had no samples: their
        // answers are remembered as well once the first lookup lands there.
        if (blockNodes[b] == 0) return findIndex(c);
        block.reset(new (std::nothrow) std::uint16_t[cellsPerBlock()]());
        if (!block) return findIndex(c);
    }
    const std::uint32_t index = walk(c, blockNodes[b]);
    if (index == stranded) return nearestEntry(palette.get(), paletteSize, c);
    block[cellInBlock(c)] = static_cast<std::uint16_t>(index + 1);
    return index;
}

// Only pruning leaves a node with neither an entry nor a child on the way (a
// Split node stripped of all its children); such a colour gets the nearest entry.
std::uint32_t Octree::findIndex(Color c) const {
    const std::uint32_t index = walk(c, root);
    return index == stranded ? nearestEntry(palette.get(), paletteSize, c) : index;
}

// Follows the colour down to the deepest entry on its path; where the path
// breaks off at a node that is no entry, continues in the nearest existing
// neighbour slot, keeping the a bit as long as it can. Returns `stranded` at
// a node with neither.
std::uint32_t Octree::walk(Color c, std::uint32_t node) const {
    for (;;) {
        const Node& n = nodes[node];
        if (n.isLeaf()) return n.state == NodeState::PaletteEntry ? n.paletteIndex : stranded;
        const std::uint32_t s = childSlot(c, n.level);
        if (const std::uint32_t child = slot(node, s)) {
            node = child;
            continue;
        }
        if (n.state == NodeState::PaletteEntry) return n.paletteIndex;
        node = firstSibling(node, s);
        if (node == 0) return stranded;
    }
}

std::uint32_t Octree::firstSibling(std::uint32_t node, std::uint32_t s) const {
    for (std::uint32_t i = 0; i + 1 < childCount; ++i)
        if (const std::uint32_t sibling = slot(node, s ^ siblingOrder[i])) return sibling;
    return 0;
}

// After reduction and pruning the tree holds a few hundred nodes scattered over
// an arena sized for every leaf that samples created. Copying them together,
// depth first, keeps lookups in cache and frees the rest. A small image's
// arena is in cache as it is, and copying it would cost more than it saves.
void Octree::compactTree() {
    std::vector<Node> keptNodes;
    std::vector<std::uint32_t> keptSlots;
    copySubtree(root, keptNodes, keptSlots);
    nodes = std::move(keptNodes);
    slots = std::move(keptSlots);
}

void Octree::prepareLookups() {
    if (!hasMask) {
        cellIndices.reset(new (std::nothrow) std::uint8_t[std::size_t{1} << 3 * depth]);
        if (cellIndices && fillCellIndices()) {
            cellSamples = {};
            return;
        }
        cellIndices.reset();
    }
    // Without the mask component a is 0, so only the first 64 blocks are ever looked up.
    const std::uint32_t blocks = hasMask ? static_cast<std::uint32_t>(cellSamples.size()) : 64;
    for (std::uint32_t block = 0; block < blocks; ++block) {
        blockNodes[block] = levelTwoNode(block);
        if (cellSamples[block]) knownIndices[block] = std::make_unique<std::uint16_t[]>(cellsPerBlock());
    }
    cellSamples = {};
}

// The table starts with the entries of the level-2 nodes, one row of 32
// cells (four blocks) at a time, and is then painted over cube by cube
// where deeper nodes answer: most of a sprite's blocks have no children, and
// rows of the whole table cost far fewer stores than their cubes. (A Split
// level-2 node's row part is painted over by its children.)
bool Octree::fillCellIndices() {
    for (std::uint32_t top = 0; top < 16; ++top) {  // bits 7 and 6 of r and g
        std::array<std::uint8_t, 32> row;
        for (std::uint32_t quarter = 0; quarter < 4; ++quarter) {  // bits 7 and 6 of b
            const Node& n = nodes[levelTwoNode(top << 2 | quarter)];
            std::fill_n(&row[quarter * 8], 8, static_cast<std::uint8_t>(n.paletteIndex));
        }
        for (std::uint32_t r = (top >> 2) * 8; r < (top >> 2) * 8 + 8; ++r)
            for (std::uint32_t g = (top & 3) * 8; g < (top & 3) * 8 + 8; ++g)
                std::memcpy(&cellIndices[r << 10 | g << 5], row.data(), row.size());
    }
    return fillCellIndices(root, 0, 0, 0, 0);
}

// Gives the cells of node's cube (corner r, g, b in level-5 cells, 32 >> level
// cells wide) the indices the walk of their colours ends at: an entry's
// whole cube its own index, then the cubes of its children theirs. A slot
// without child of a node that is no entry sends its cells where the walk
// goes, on into the first sibling with the colour's own bits. The level-2
// nodes' own entries are in the table already; without the mask component
// the levels above have every slot, so a level-2 node is only ever reached
// for its own cube. False where a walk would be stranded.
bool Octree::fillCellIndices(std::uint32_t node, std::uint32_t level, std::uint32_t r, std::uint32_t g,
                             std::uint32_t b) {
    const Node& n = nodes[node];
    const bool entry = n.state == NodeState::PaletteEntry;
    if (entry && level != seededLevel) fillCube(r, g, b, 32 >> level, n.paletteIndex);
    if (n.isLeaf()) return entry;
    const std::uint32_t half = 16 >> level;
    for (std::uint32_t s = 0; s < 8; ++s) {
        std::uint32_t next = slot(node, s);
        if (next == 0 && entry) continue;
        if (next == 0) next = firstSibling(node, s);
        const std::uint32_t cr = r + (s >> 2 & 1) * half, cg = g + (s >> 1 & 1) * half, cb = b + (s & 1) * half;
        if (next == 0 || !fillCellIndices(next, level + 1, cr, cg, cb)) return false;
    }
    return true;
}

// Entries at levels 3 to 5 fill cubes 4, 2 or 1 cells wide. Each width is
// its own case, so that its rows are stored in place: a fill of a length
// known only at run time starts slowly, and the rows are a few bytes long.
void Octree::fillCube(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t size, std::uint32_t index) {
    const auto value = static_cast<std::uint8_t>(index);
    const auto rows = [&]<std::uint32_t width>() {
        for (std::uint32_t i = r; i < r + width; ++i)
            for (std::uint32_t j = g; j < g + width; ++j)
                std::memset(&cellIndices[i << 10 | j << 5 | b], value, width);
    };
    switch (size) {
    case 4: return rows.template operator()<4>();
    case 2: return rows.template operator()<2>();
    default: return rows.template operator()<1>();
    }
}

// The level-2 node of a block, 0 where there is none: samples or seeding
// made the nodes on its path, and neither reduction nor pruning removes nodes
// above level 3.
std::uint32_t Octree::levelTwoNode(std::uint32_t block) const {
    const auto component = [block](std::uint32_t shift) {
        return static_cast<std::uint8_t>((block >> shift & 3) << 6);
    };
    const Color c(component(6), component(4), component(2), component(0));
    const std::uint32_t levelOne = slot(root, childSlot(c, 0));
    return levelOne == 0 ? 0 : slot(levelOne, childSlot(c, 1));
}

std::uint32_t Octree::copySubtree(std::uint32_t node, std::vector<Node>& toNodes,
                                  std::vector<std::uint32_t>& toSlots) const {
    const auto copy = static_cast<std::uint32_t>(toNodes.size());
    toNodes.push_back(nodes[node]);
    if (nodes[node].isLeaf()) return copy;
    const auto block = static_cast<std::uint32_t>(toSlots.size());
    toSlots.resize(block + childCount, 0);
    toNodes[copy].children = block;
    for (std::uint32_t s = 0; s < childCount; ++s)
        if (const std::uint32_t child = slot(node, s))
            toSlots[block + s] = copySubtree(child, toNodes, toSlots);
    return copy;
}

}  // namespace RLE
