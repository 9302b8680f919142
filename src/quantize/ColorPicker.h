#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/Color.h"
#include "quantize/Quantizer.h"

namespace RLE {

// The exact quantizer: keeps every distinct colour as it is, in the order of
// first appearance, and refuses a 257th one. Its palette is complete after
// every addColor, so buildPalette has nothing to do.
class ColorPicker final : public Quantizer {
public:
    ColorPicker();

    // Throws std::runtime_error "Too many colors in image: full color
    // quantization is needed." for a new colour when 256 are held already.
    void addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) override;
    void buildPalette() override {}
    std::uint32_t getMaxColors() const override { return maxColors; }
    const Color* getPalette() const override { return colors.data(); }
    std::uint32_t getPaletteSize() const override {
        return static_cast<std::uint32_t>(colors.size());
    }
    // Throws std::runtime_error "Unable to find palette index: color not in
    // palette." for a colour that was never added.
    std::uint32_t getPaletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                  std::uint32_t b) const override;

private:
    static constexpr std::uint32_t maxColors = 256;

    // Packed colour to index + 1; 0 marks an empty slot.
    struct Slot {
        std::uint32_t key = 0;
        std::uint32_t indexPlusOne = 0;
    };
    // The slot holding key, or the empty slot where it belongs.
    std::uint32_t slotOf(std::uint32_t key) const;

    // Lookup only; the palette order is the order of `colors`. Every visible
    // pixel is looked up, so this is a flat table with open addressing
    // rather than a node-based map: with at most half of its slots used, a
    // search ends within a probe or two.
    std::array<Slot, 2 * maxColors> colorIndices{};
    std::vector<Color> colors;
};

}  // namespace RLE
