#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "image/Color.h"
#include "image/ImageView.h"
#include "quantize/ColorPicker.h"
#include "quantize/Octree.h"
#include "quantize/Quantizer.h"

namespace RLE {

// The palette of a paletted file and how each pixel finds its index in it. A
// colour here carries the pixel's mask value in its alpha byte, as a quantizer
// sample. The row encoder is instantiated per source and calls it directly, so
// the source is chosen once per file and never per pixel.
//
// Every source offers:
//   entries()                 the palette as written, at most 256 entries
//   startRow(view, y)         before row y is encoded
//   indexOf(colour, x)        the index written for pixel x of that row
//   shown(index, colour)      what the file shows for it, the base of the
//                             error that dithering spreads

struct PaletteEntries {
    std::array<Color, 256> colors{};
    std::uint32_t size = 0;
};

// A palette built by a quantizer, which answers every lookup.
template <class Q>
class QuantizedPalette {
public:
    explicit QuantizedPalette(std::unique_ptr<Q> built) : quantizer(std::move(built)) {
        palette.size = std::min<std::uint32_t>(quantizer->getPaletteSize(), 256);
        if (palette.size > 0) std::copy_n(quantizer->getPalette(), palette.size, palette.colors.begin());
    }
    const PaletteEntries& entries() const { return palette; }
    void startRow(const ImageView&, std::uint32_t) {}
    [[gnu::always_inline]] std::uint8_t indexOf(Color c, std::uint32_t) {
        return static_cast<std::uint8_t>(quantizer->getPaletteIndex(c.alpha, c.red, c.green, c.blue));
    }
    Color shown(std::uint8_t index, Color) const { return palette.colors[index]; }

private:
    std::unique_ptr<Q> quantizer;
    PaletteEntries palette;
};

// The octree, called through its concrete type; any other quantizer through
// the interface.
using OctreePalette = QuantizedPalette<Octree>;
using QuantizerPalette = QuantizedPalette<Quantizer>;

// The exact picker knows only the colours it was given. Error diffusion can
// make a pixel visible whose colour was never sampled; such a colour gets the
// entry nearest to it (squared distance over mask value, red, green and blue,
// the lowest index on ties) instead of failing the whole write. Those answers
// are remembered in a small direct-mapped cache, made on first need, since
// each costs a pass over the palette.
class ExactPalette {
public:
    explicit ExactPalette(std::unique_ptr<ColorPicker> picker);
    const PaletteEntries& entries() const { return palette; }
    void startRow(const ImageView&, std::uint32_t) {}
    std::uint8_t indexOf(Color c, std::uint32_t) {
        if (const auto index = picker->findIndex(c.alpha, c.red, c.green, c.blue))
            return static_cast<std::uint8_t>(*index);
        return unsampled(c);
    }
    Color shown(std::uint8_t index, Color) const { return palette.colors[index]; }

private:
    std::uint8_t unsampled(Color c);

    struct CacheSlot {
        std::uint32_t key = 0;
        std::int32_t index = -1;  // -1: empty
    };
    static constexpr unsigned cacheBits = 12;

    std::unique_ptr<ColorPicker> picker;
    PaletteEntries palette;
    std::vector<CacheSlot> nearestCache;
};

// An indexed image's own palette (PaletteMode::Kept): every pixel keeps its
// index, and its colour counts as reproduced exactly, so dithering spreads
// only opacity.
class KeptPalette {
public:
    explicit KeptPalette(const ImageView& view);
    const PaletteEntries& entries() const { return palette; }
    void startRow(const ImageView& view, std::uint32_t y) {
        row = view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride;
        step = view.pixelSize();
    }
    std::uint8_t indexOf(Color, std::uint32_t x) const { return row[std::size_t{x} * step]; }
    Color shown(std::uint8_t, Color c) const { return c; }

private:
    PaletteEntries palette;
    const std::uint8_t* row = nullptr;
    std::uint32_t step = 1;
};

using PaletteSource = std::variant<ExactPalette, OctreePalette, QuantizerPalette, KeptPalette>;

inline const PaletteEntries& entriesOf(const PaletteSource& source) {
    return std::visit([](const auto& s) -> const PaletteEntries& { return s.entries(); }, source);
}

}  // namespace RLE
