#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/ImageView.h"
#include "policy/EncodeOptions.h"

namespace Policy {

// Where the palette of a written file came from.
enum class PaletteUsed {
    None,       // a store type without a palette
    Exact,      // every visible colour, in order of first appearance
    Kept,       // the indexed image's own palette, in its order
    Quantized,  // the quantizer's (or the shared) palette
};

// What a store type or palette depth drops of the image given, so that a door
// can tell its user (in the words of warning()).
enum class Loss {
    Colours,          // a shadow type: some visible pixel has a colour other than black
    Mask,             // a mask marking some visible pixel was given to a store type without team colour
    MaskByDepth,      // the same for a 16-bit palette, which holds no team colour
    PartialOpacity,   // a type without opacity (1, 3): some visible pixel is partly transparent,
                      // and becomes opaque (or, dithered, part of a pattern of opaque and
                      // transparent pixels; the quality quantizer's palette spreads no opacity)
};

// An RLE file made in memory, and what was done to make it.
struct Encoded {
    std::vector<std::uint8_t> bytes;  // empty when written to a file
    PaletteUsed palette = PaletteUsed::None;
};

// What encoding image with options drops, told before anything is encoded
// (so also when the encoding then fails), and apart from it: finding it takes
// a pass over the pixels that only a door with a user needs. An unknown store
// type drops nothing here: encoding refuses it. In the order Loss declares.
std::vector<Loss> losses(const RLE::ImageView& image, const EncodeOptions& options);

// The sentence that tells a user of the loss, as every door shows it after
// the file's name, e.g. "type 1 keeps no partial opacity: partly transparent
// pixels became opaque (types 8 and 9 keep 5-bit opacity)". What became of
// partial opacity depends on the palette the file got (used).
std::string warning(Loss loss, const EncodeOptions& options, PaletteUsed used);

// Encodes image; name stands for the file in messages. Failures are
// RLE::Error naming it (see RLE::Writer), whose kind tells what went wrong.
Encoded encode(const RLE::ImageView& image, const EncodeOptions& options, const std::string& name);
// The same into the file at path, which is replaced only once the new file is
// complete; bytes stays empty.
Encoded write(const RLE::ImageView& image, const EncodeOptions& options, const std::string& path);

}  // namespace Policy
