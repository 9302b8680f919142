#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/Color.h"

namespace RLE {

// Finds the nearest palette entry (squared RGB distance) among the entries of
// one team value, so a lookup never changes a pixel's team colour. A team
// value without entries of its own uses the nearest team value that has
// entries and, where one exists, agrees on whether there is team colour at
// all.
//
// Within a team the entries are sorted by r + g + b; a search starts where the
// colour's own sum would sit and walks outwards until the sum alone rules out
// anything nearer (|d(r+g+b)|^2 <= 3 |d|^2), which visits few entries.
class PaletteSearch {
public:
    struct Entry {
        float red, green, blue;
        std::uint8_t team;
    };

    explicit PaletteSearch(const std::vector<Entry>& entries);
    static std::vector<Entry> entriesOf(const std::vector<Color>& palette);

    // The index (into the entries given) of the entry nearest to the colour
    // among those of the team that team value t uses; the palette must not be
    // empty.
    std::uint32_t nearest(std::uint8_t team, float red, float green, float blue) const;
    // The team value that lookups of team value t use.
    std::uint8_t teamUsed(std::uint8_t team) const { return teamUsed_[team]; }

private:
    struct Sorted {
        float sum, red, green, blue;
        std::uint32_t index;
    };
    std::vector<Sorted> sorted_;  // by team, then by sum
    std::array<std::uint32_t, 257> teamStart_{};  // team t spans [teamStart_[t], teamStart_[t + 1])
    std::array<std::uint8_t, 256> teamUsed_{};
};

}  // namespace RLE
