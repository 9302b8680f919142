#pragma once

#include <cstdint>

#include "image/Color.h"

namespace RLE {

// Turns the colours of an image into a palette of at most 256 entries and each
// colour into an index. A sample's four components a, r, g, b are 0..255; a is
// the pixel's mask value (not opacity) and counts as a fourth colour component.
// Palette entries carry a in their alpha byte.
//
// Calling order: addColor for every sample, buildPalette once, then any number
// of getPaletteSize, getPalette and getPaletteIndex calls.
class Quantizer {
public:
    virtual void addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) = 0;
    virtual void buildPalette() = 0;
    virtual std::uint32_t getMaxColors() const = 0;
    virtual const Color* getPalette() const = 0;
    virtual std::uint32_t getPaletteSize() const = 0;
    virtual std::uint32_t getPaletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                          std::uint32_t b) const = 0;
    virtual ~Quantizer() = default;
};

}  // namespace RLE
