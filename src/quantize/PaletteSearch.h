#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "image/Color.h"
#include "quantize/CandidateBlocks.h"

namespace RLE {

// Finds the nearest palette entry (squared RGB distance) among the entries of
// one team value, so a lookup never changes a pixel's team colour. A team
// value without entries of its own uses the nearest team value that has
// entries and, where one exists, agrees on whether there is team colour at
// all.
//
// Colour space is cut into cubes of 8 units a side, grouped into cubes of 32.
// The first lookup in a cube lists the entries that can be nearest to some
// point of it: those no farther from the cube than the smallest farthest
// distance of any entry to it. A small cube takes its list from its large
// cube's (an entry nearest somewhere in the small cube is nearest there in the
// large one too), so listing stays cheap, and later lookups compare only those
// few entries. Lists hold the entries' colours themselves, in blocks of four
// (see CandidateBlocks.h), so a lookup reads one short run of memory. The lists are filled as lookups need them, so one
// search belongs to one caller (thread) at a time.
class PaletteSearch {
public:
    struct Entry {
        float red, green, blue;
        std::uint8_t team;
    };

    explicit PaletteSearch(const std::vector<Entry>& entries);
    static std::vector<Entry> entriesOf(const std::vector<Color>& palette);

    // The index of the entry nearest to the colour (channels 0..255) among
    // those of the team that team value t uses, the lowest index on ties; the
    // entries must not be empty.
    std::uint32_t nearest(std::uint8_t team, float red, float green, float blue) {
        const int cell[3] = {std::clamp(static_cast<int>(red), 0, 255) >> smallBits,
                             std::clamp(static_cast<int>(green), 0, 255) >> smallBits,
                             std::clamp(static_cast<int>(blue), 0, 255) >> smallBits};
        const int large = largeIndex(cell);
        const Grids* grids = grids_[teamUsed_[team]].get();
        const SmallLists* smalls = grids ? grids->small[large].get() : nullptr;
        const List* small = smalls ? &(*smalls)[smallIndex(cell)] : nullptr;
        if (!small || small->first == unlisted) small = &listed(teamUsed_[team], cell);
        return closestCandidate(blocks_.data() + small->first, small->count, red, green, blue);
    }
    // The same entry as nearest(), from the lists of the large cubes only: for
    // callers that look up few colours in each small cube (k-means over a
    // histogram), where listing small cubes would cost more than it saves.
    std::uint32_t nearestOfFew(std::uint8_t team, float red, float green, float blue) {
        const int cell[3] = {std::clamp(static_cast<int>(red), 0, 255) >> smallBits,
                             std::clamp(static_cast<int>(green), 0, 255) >> smallBits,
                             std::clamp(static_cast<int>(blue), 0, 255) >> smallBits};
        const List& large = listedLarge(teamUsed_[team], cell);
        return closestCandidate(blocks_.data() + large.first, large.count, red, green, blue);
    }
    // The team value that lookups of team value t use.
    std::uint8_t teamUsed(std::uint8_t team) const { return teamUsed_[team]; }

private:
    static constexpr std::uint32_t unlisted = 0xFFFFFFFF;
    static constexpr int smallBits = 3;  // small cubes are 2^smallBits a side
    static constexpr int largeBits = 5;

    struct Candidate {
        float red, green, blue;
        std::uint32_t index;
    };
    struct List {
        std::uint32_t first = unlisted;  // into blocks_
        std::uint32_t count = 0;         // blocks
    };
    // The lists of one team: large cubes (32 a side) and, made when a large
    // cube is first entered, the lists of its small cubes (8 a side).
    static constexpr int largePerSide = 256 >> largeBits;
    static constexpr int smallPerLarge = 1 << (largeBits - smallBits);
    using SmallLists = std::array<List, smallPerLarge * smallPerLarge * smallPerLarge>;
    struct Grids {
        std::array<List, largePerSide * largePerSide * largePerSide> large;
        std::array<std::unique_ptr<SmallLists>, largePerSide * largePerSide * largePerSide> small;
    };

    static int largeIndex(const int cell[3]) {
        constexpr int shift = largeBits - smallBits;
        return ((cell[0] >> shift) * largePerSide + (cell[1] >> shift)) * largePerSide + (cell[2] >> shift);
    }
    static int smallIndex(const int cell[3]) {
        constexpr int within = smallPerLarge - 1;
        return ((cell[0] & within) * smallPerLarge + (cell[1] & within)) * smallPerLarge + (cell[2] & within);
    }

    // Lists those of the candidates of the blocks [from.first, from.first +
    // from.count) that can be nearest within the cube of the given side at
    // low, as blocks appended to blocks_.
    List list(List from, const int low[3], int side);
    List& listed(std::uint8_t team, const int cell[3]);
    List& listedLarge(std::uint8_t team, const int cell[3]);

    // Appends the candidates as blocks, the last one filled up.
    List append(const std::vector<Candidate>& candidates);

    std::array<List, 256> teamEntries_;  // each team's entries, at the start of blocks_
    std::array<std::uint8_t, 256> teamUsed_{};
    std::array<std::unique_ptr<Grids>, 256> grids_;  // made on a team's first lookup
    std::vector<CandidateBlock> blocks_;
    std::vector<float> nearestSquared_;   // scratch of list()
    std::vector<Candidate> candidates_;  // scratch of list()
};

}  // namespace RLE
