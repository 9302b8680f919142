#pragma once

#include <cstdint>

namespace Policy {

class SharedPalette;

// Where the palette of the paletted store types comes from.
enum class Quantize {
    Never,   // every visible colour kept; more than 256 fail ("Too many colors ...")
    Always,  // the quantizer's palette, also when the colours would fit
    Auto,    // the exact palette where the colours fit, else the quantizer's
};

// Which quantizer Quantize::Always and Auto use.
enum class Quantizer {
    Quality,  // the palette builder: variance split and k-means, team colour kept
    Octree,   // the classic octree and its error diffusion
};

// One encoding's choices, as every door takes them. The image (and its mask
// plane, when it has one) travels beside them as a view.
struct EncodeOptions {
    std::uint32_t storeType = 0;  // 1, 3, 6, 7, 8 or 9
    Quantize quantize = Quantize::Never;
    Quantizer quantizer = Quantizer::Quality;
    std::uint32_t paletteDepth = 32;  // 16 or 32
    bool dither = false;
    // An indexed image keeps its palette: file entry i is image entry i and
    // every pixel keeps its index, unless a quantizer is asked for
    // (Quantize::Always or a shared palette). Its palette always fits, so
    // Quantize::Auto keeps it too.
    bool keepPalette = true;
    // One palette for many images (borrowed), which the quality quantizer
    // maps onto instead of building the image's own; giving one asks for it,
    // so Quantize::Never is taken as Always (Auto still keeps an exact
    // palette where the colours fit). The octree builds its own.
    const SharedPalette* sharedPalette = nullptr;
};

}  // namespace Policy
