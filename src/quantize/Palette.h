#pragma once

#include <vector>

#include "image/Color.h"

namespace RLE {

// A palette made by PaletteBuilder: at most 256 entries whose alpha byte is
// the entry's team-colour value. At palette depth 16 every entry is an RGB565
// colour (expanded to 8 bits a channel) with team value 0, since 16-bit
// palettes cannot store one. exact says every colour of the images it was
// built from is an entry, so remapping loses nothing.
struct Palette {
    std::vector<Color> entries;
    int depth = 32;
    bool exact = false;
};

}  // namespace RLE
