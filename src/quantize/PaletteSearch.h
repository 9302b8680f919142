#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "image/Color.h"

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
// few entries. The lists are filled as lookups need them, so one search
// belongs to one caller (thread) at a time.
class PaletteSearch {
public:
    struct Entry {
        float red, green, blue;
        std::uint8_t team;
    };

    explicit PaletteSearch(std::vector<Entry> entries);
    static std::vector<Entry> entriesOf(const std::vector<Color>& palette);

    // The index of the entry nearest to the colour (channels 0..255) among
    // those of the team that team value t uses; the entries must not be empty.
    std::uint32_t nearest(std::uint8_t team, float red, float green, float blue);
    // The team value that lookups of team value t use.
    std::uint8_t teamUsed(std::uint8_t team) const { return teamUsed_[team]; }

private:
    static constexpr std::uint32_t unlisted = 0xFFFFFFFF;
    static constexpr int smallBits = 3;  // small cubes are 2^smallBits a side
    static constexpr int largeBits = 5;

    struct List {
        std::uint32_t first = unlisted;  // into candidates_
        std::uint32_t count = 0;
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

    // Lists those of the entries that can be nearest within the cube of the
    // given side at low; entries may lie in candidates_.
    List list(std::span<const std::uint32_t> entries, const int low[3], int side);
    List& listed(std::uint8_t team, const int cell[3]);

    std::vector<Entry> entries_;
    std::array<std::vector<std::uint32_t>, 256> teamEntries_;
    std::array<std::uint8_t, 256> teamUsed_{};
    std::array<std::unique_ptr<Grids>, 256> grids_;  // made on a team's first lookup
    std::vector<std::uint32_t> candidates_;
    std::vector<float> nearestSquared_;  // scratch of list()
    std::vector<std::uint32_t> listed_;  // scratch of list()
};

}  // namespace RLE
