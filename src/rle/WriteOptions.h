#pragma once

#include <functional>
#include <memory>

namespace RLE {

class Quantizer;
struct Palette;

// Where the palette of the paletted store types 1 and 9 comes from.
enum class PaletteMode {
    Exact,   // every visible colour kept, in order of first appearance; more than 256 fail
    Octree,  // the octree reduces any number of colours to at most 256
    // An indexed image keeps its own palette: file entry i is image entry i,
    // and every pixel keeps its index. An entry's team-colour byte is the mask
    // value that most of the visible pixels using it carry (the smaller value
    // on a tie; 0 without a mask or when no visible pixel uses it). Dithering
    // then spreads only opacity: each pixel's colour is its entry's own.
    Kept,
    // The palette builder and remapper of quantize/ (QuantizedImage): the exact
    // palette when at most 256 (colour, team value) pairs are used, otherwise a
    // variance split refined by k-means that keeps team values; dithering is
    // its own capped serpentine diffusion of colour only. Each pixel counts
    // at the opacity the store type shows, with the colour whose composite
    // there comes closest to the original's (see PixelPlanes::showAs).
    Quantize,
    // The exact palette where the image's (colour, team value) pairs fit into
    // 256 entries, otherwise the fallback's (WriteOptions::fallback). The
    // pairs are counted once, by the exact picker; only its refusal of a
    // 257th pair leads to the fallback, every other refusal stays a failure.
    // With the fallback Quantize, an image with an opacity the store type
    // does not show as it is goes to Quantize at once, for its colours;
    // except with dithering in type 1, whose diffusion makes a pattern of
    // such pixels.
    Auto,
};

// What PaletteMode::Auto uses where the exact palette does not fit.
enum class PaletteFallback {
    Quantize,  // PaletteMode::Quantize
    Octree,    // PaletteMode::Octree
};

// How the writer encodes: the store type (1, 3, 6, 7, 8 or 9), error
// diffusion, the palette's source and its depth in bits (16 or 32).
struct WriteOptions {
    int type = 0;
    bool dither = false;
    PaletteMode palette = PaletteMode::Exact;
    int paletteDepth = 32;
    // A quantizer of the caller's own, made for the image (hasMask tells
    // whether it has a mask plane); when set it builds the palette instead of
    // the one palette names. It is fed every sample, asked to build its
    // palette once and then asked for every pixel's index.
    std::function<std::unique_ptr<Quantizer>(bool hasMask)> quantizer;
    // With PaletteMode::Quantize (or Auto falling back to it): a palette
    // shared with other images (made by PaletteBuilder at this paletteDepth)
    // to map onto instead of the image's own; borrowed for the writer's
    // lifetime.
    const Palette* sharedPalette = nullptr;
    // With PaletteMode::Auto: the palette where the exact one does not fit.
    PaletteFallback fallback = PaletteFallback::Quantize;
};

}  // namespace RLE
