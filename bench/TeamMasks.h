#pragma once

// Team-colour masks for unit sprites, and how well a palette method keeps
// them. The sprites mark team colour with magenta shades; their mask gives
// those pixels one of three levels (95, 127, 159) by brightness.

#include <cstdint>
#include <vector>

#include "Corpus.h"

namespace bench {

std::vector<std::uint8_t> teamMaskOf(const Image& sprite);

struct TeamTally {
    std::uint64_t teamPixels = 0;  // visible pixels with a team value
    std::uint64_t kept = 0;        // ... that show exactly that value
    std::uint64_t lost = 0;        // ... that show none (or became transparent)
    std::uint64_t gained = 0;      // visible pixels without one that show one

    void add(const TeamTally& t) {
        teamPixels += t.teamPixels;
        kept += t.kept;
        lost += t.lost;
        gained += t.gained;
    }
};

// Writes the sprite with its mask as store type 9 (octree: through the writer
// and read back; otherwise with the palette builder and remapper) and compares
// the team values shown with the mask.
TeamTally teamColourTally(const Image& sprite, bool octree, bool dither);

}  // namespace bench
