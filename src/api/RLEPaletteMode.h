#pragma once

namespace Corvisk {

// Where the palette of the paletted store types 1 and 9 comes from, in the
// EncodeRLE call that takes a mode (the others follow
// RLEExportOptions::UseQuantization). Types without a palette ignore it.
enum class RLEPaletteMode {
    // Every visible colour kept, in order of first appearance; more than 256
    // fail with TooLarge "Too many colors in image: ...".
    Exact,
    // The chosen RLEQuantizer's palette (or the shared one given with it).
    Quantized,
    // Exact where the image's (colour, team value) pairs fit into 256
    // entries, the quantizer's palette where they do not; any other refusal
    // fails as it is.
    Auto,
};

}  // namespace Corvisk
