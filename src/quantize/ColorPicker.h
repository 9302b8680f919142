#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "image/Color.h"
#include "quantize/Quantizer.h"
#include "image/Error.h"

namespace RLE {

// The exact picker's refusal of a 257th colour: the one failure that
// PaletteMode::Auto answers with a quantizer, told apart by its type.
class TooManyColors : public Error {
public:
    TooManyColors()
        : Error(ErrorKind::TooManyColors, "Too many colors in image: full color quantization is needed.") {}
};

// The exact quantizer: keeps every distinct colour as it is, in the order of
// first appearance, and refuses a 257th one. Its palette is complete after
// every addColor, so buildPalette has nothing to do.
class ColorPicker final : public Quantizer {
public:
    ColorPicker();

    // Throws TooManyColors, an RLE::Error (TooManyColors) "Too many colors in
    // image: full color quantization is needed.", for a new colour when 256
    // are held already.
    void addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) override;
    void buildPalette() override {}
    std::uint32_t getMaxColors() const override { return maxColors; }
    const Color* getPalette() const override { return colors.data(); }
    std::uint32_t getPaletteSize() const override {
        return static_cast<std::uint32_t>(colors.size());
    }
    // Throws RLE::Error (InvalidArgument) "Unable to find palette index: color
    // not in palette." for a colour that was never added.
    std::uint32_t getPaletteIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                  std::uint32_t b) const override;
    // The index of a colour added before, nothing for any other.
    std::optional<std::uint32_t> findIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                           std::uint32_t b) const;

private:
    static constexpr std::uint32_t maxColors = 256;

    // Packed colour to index + 1; 0 marks an empty slot.
    struct Slot {
        std::uint32_t key = 0;
        std::uint32_t indexPlusOne = 0;
    };
    static std::uint32_t packed(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return a << 24 | r << 16 | g << 8 | b;
    }
    // The slot holding key, or the empty slot where it belongs.
    std::uint32_t slotOf(std::uint32_t key) const;

    // Lookup only; the palette order is the order of `colors`. Every visible
    // pixel is looked up, twice, so this is a flat table with open addressing
    // rather than a node-based map: with at most a quarter of its slots used,
    // a search nearly always ends at its first probe.
    std::array<Slot, 4 * maxColors> colorIndices{};
    std::vector<Color> colors;
};

// Sampling and writing look up every visible pixel, so lookups are inline:
// the writer calls them through the concrete type.

inline std::uint32_t ColorPicker::slotOf(std::uint32_t key) const {
    // Multiplicative hashing: the top bits of the product depend on every bit
    // of the colour. The table never fills, so the probe finds an empty slot.
    constexpr std::uint32_t mask = std::tuple_size_v<decltype(colorIndices)> - 1;
    static_assert((mask & (mask + 1)) == 0, "the table size is a power of two");
    std::uint32_t i = (key * 2654435761u) >> 22 & mask;
    while (colorIndices[i].indexPlusOne != 0 && colorIndices[i].key != key) i = (i + 1) & mask;
    return i;
}

inline void ColorPicker::addColor(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    const std::uint32_t key = packed(a, r, g, b);
    Slot& slot = colorIndices[slotOf(key)];
    if (slot.indexPlusOne != 0) return;
    if (colors.size() >= maxColors)
        throw TooManyColors();
    colors.emplace_back(key);  // cannot fail: room for maxColors is reserved
    slot = {key, static_cast<std::uint32_t>(colors.size())};
}

inline std::optional<std::uint32_t> ColorPicker::findIndex(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                                           std::uint32_t b) const {
    const Slot& slot = colorIndices[slotOf(packed(a, r, g, b))];
    if (slot.indexPlusOne == 0) return std::nullopt;
    return slot.indexPlusOne - 1;
}

}  // namespace RLE
