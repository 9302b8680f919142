#pragma once

namespace Corvisk {

// Which quantizer RLEExportOptions::UseQuantization selects in the calls that
// take one (WriteRLE and EncodeRLE without it use the octree).
enum class RLEQuantizer {
    // The octree of the classic interface, with its error diffusion.
    Octree,
    // The palette builder: the exact palette when at most 256 (colour, team
    // value) pairs are used, otherwise a variance split of the opacity-weighted
    // colours refined by k-means. Team values are kept exactly (up to 64 of
    // them) and never dithered; dithering is capped serpentine diffusion of
    // colour between visible pixels only.
    PaletteBuilder,
};

}  // namespace Corvisk
