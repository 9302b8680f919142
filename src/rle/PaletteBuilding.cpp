// The palette of the paletted store types 1 and 9: which quantizer builds it,
// which samples it is fed, and how the palette block is written.

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "quantize/ColorPicker.h"
#include "quantize/Octree.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "image/IndexedRow.h"
#include "rle/LittleEndian.h"
#include "rle/OpacityScan.h"
#include "rle/OutputFile.h"
#include "rle/PaletteDepth.h"
#include "rle/Writer.h"

namespace RLE {

namespace {

// Whether every pixel of the view shows its own opacity in the store type.
// Where the palette gives the opacity, its entries tell, used or not.
bool showsEveryOpacity(const ImageView& view, const Format::StoreType& type) {
    const auto kept = [&type](std::uint8_t a) { return Format::shownOpacity(type, a) == a; };
    if (view.format == ViewFormat::Indexed8 && !view.opacity)
        return std::all_of(view.palette, view.palette + view.paletteSize, [&](Color c) { return kept(c.alpha); });
    for (std::uint32_t y = 0; y < view.height; ++y) {
        const std::uint8_t* pixels = view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride;
        if (!view.indexed()) {
            for (std::uint32_t x = 0; x < view.width; ++x)
                if (!kept(pixels[std::size_t{x} * 4 + 3])) return false;
            continue;
        }
        const IndexedRow row(view, y);
        for (std::uint32_t x = 0; x < view.width; ++x)
            if (!kept(row.color(x).alpha)) return false;
    }
    return true;
}

}  // namespace

void Writer::settlePalette() {
    // The exact colours would show wrong at the opacities the file keeps: the
    // quantizer chooses colours for them (exactly where they fit). Not where
    // the writer's dithering turns partial opacity into a pattern of opaque
    // and transparent pixels (a type without opacity), which comes closer.
    const bool opacityPattern = options.dither && !storeType->alphaFlag;
    if (options.palette == PaletteMode::Auto && !options.quantizer && options.fallback == PaletteFallback::Quantize &&
        !opacityPattern && !showsEveryOpacity(view, *storeType))
        options.palette = PaletteMode::Quantize;
    if (options.palette == PaletteMode::Auto && !options.quantizer) {
        // The pairs are counted once: the picker that counted them gives the
        // exact palette where they fit.
        try {
            auto picker = std::make_unique<ColorPicker>();
            addSamples(*picker);
            used = PaletteMode::Exact;
            palette.emplace(ExactPalette(std::move(picker)));
            return;
        } catch (const TooManyColors&) {
            options.palette = options.fallback == PaletteFallback::Octree ? PaletteMode::Octree : PaletteMode::Quantize;
        }
    }
    used = options.palette;
    if (options.palette == PaletteMode::Quantize && !options.quantizer) quantize();
    palette.emplace(createPalette());
}

PaletteSource Writer::createPalette() const {
    // Sampled and looked up through the concrete type, so that the calls per
    // pixel are direct.
    const auto build = [this](auto made) {
        addSamples(*made);
        made->buildPalette();
        return made;
    };
    if (options.quantizer) {
        std::unique_ptr<Quantizer> own = options.quantizer(view.hasMask());
        if (!own) throw Error(ErrorKind::InvalidArgument, "No quantizer was made.");
        return QuantizerPalette(build(std::move(own)));
    }
    switch (options.palette) {
    case PaletteMode::Kept: return KeptPalette(view);
    case PaletteMode::Octree: return OctreePalette(build(std::make_unique<Octree>(view.hasMask())));
    case PaletteMode::Quantize:  // quantize() has made the image indexed, kept as it is
    case PaletteMode::Auto:      // settlePalette() has answered it
    case PaletteMode::Exact: break;
    }
    return ExactPalette(build(std::make_unique<ColorPicker>()));
}

namespace {

// Where the red and blue bytes of a 4-byte pixel sit.
template <ViewFormat format>
Color colorAt(const std::uint8_t* pixels, std::uint32_t x) {
    const std::uint8_t* p = pixels + std::size_t{x} * 4;
    if constexpr (format == ViewFormat::Rgba8) return Color(p[3], p[0], p[1], p[2]);
    Color c;
    std::memcpy(&c, p, 4);
    return c;
}

// Rows of 4-byte pixels; sprites are mostly transparent, so the opacities
// are scanned sixteen at a time for where the visible pixels start and end.
template <ViewFormat format, class Add>
void sampleFourBytePixels(const ImageView& view, Add add) {
    using namespace OpacityScan;
    const std::uint32_t width = view.width;
    for (std::uint32_t y = 0; width > 0 && y < view.height; ++y) {
        const std::uint8_t* pixels = view.pixels + static_cast<std::ptrdiff_t>(y) * view.stride;
        const std::uint8_t* mask =
            view.mask ? view.mask + static_cast<std::ptrdiff_t>(y) * view.maskStride : nullptr;
        std::uint32_t x = runLength<Transparent>(pixels, 0, width);
        while (x < width) {
            const std::uint32_t end = x + runLength<Visible>(pixels, x, width);
            for (; x < end; ++x) add(mask ? mask[x] : 0, colorAt<format>(pixels, x));
            x += runLength<Transparent>(pixels, x, width);
        }
    }
}

}  // namespace

// Consecutive samples of one colour (runs are common in sprites), handed on
// at once where the target takes a count. The exact picker needs only the
// first of them; any other quantizer is given each, in order.
template <class Sampled>
class SampleRuns {
public:
    explicit SampleRuns(Sampled& target) : target(target) {}
    void add(std::uint32_t mask, Color c) {
        const std::uint32_t sample = mask << 24 | (c.argb() & 0xFFFFFF);
        if (count > 0 && sample == key) {
            ++count;
            return;
        }
        flush();
        key = sample;
        count = 1;
    }
    void flush() {
        if (count == 0) return;
        const std::uint32_t a = key >> 24, r = key >> 16 & 0xFF, g = key >> 8 & 0xFF, b = key & 0xFF;
        if constexpr (std::is_same_v<Sampled, Octree>)
            target.addColor(a, r, g, b, count);
        else if constexpr (std::is_same_v<Sampled, ColorPicker>)
            target.addColor(a, r, g, b);
        else
            for (std::uint32_t i = 0; i < count; ++i) target.addColor(a, r, g, b);
        count = 0;
    }

private:
    Sampled& target;
    std::uint32_t key = 0;
    std::uint32_t count = 0;
};

// A sample is (mask value, red, green, blue) of a visible pixel; opacity only
// decides whether a pixel contributes, judged on the image's own values. The
// sample order fixes the exact picker's indices and the octree's counts.
template <class Sampled>
void Writer::addSamples(Sampled& target) const {
    auto add = [&target](std::uint32_t mask, Color c) { target.addColor(mask, c.red, c.green, c.blue); };
    if (view.format == ViewFormat::Bgra8 || view.format == ViewFormat::Rgba8) {
        SampleRuns<Sampled> runs(target);
        const auto addRun = [&runs](std::uint32_t mask, Color c) { runs.add(mask, c); };
        if (view.format == ViewFormat::Bgra8)
            sampleFourBytePixels<ViewFormat::Bgra8>(view, addRun);
        else
            sampleFourBytePixels<ViewFormat::Rgba8>(view, addRun);
        runs.flush();
        return;
    }
    if (view.format == ViewFormat::Indexed8 && !view.mask && !view.opacity) {
        // Every visible palette entry counts once, used by a pixel or not.
        for (std::uint32_t i = 0; i < view.paletteSize; ++i)
            if (view.palette[i].alpha != 0) add(0, view.palette[i]);
        return;
    }
    // Held in a local: the quantizer's calls would make the compiler read it
    // from the view again for every pixel.
    const std::uint32_t width = view.width;
    for (std::uint32_t y = 0; width > 0 && y < view.height; ++y) {
        const IndexedRow row(view, y);
        const std::uint8_t* mask =
            view.mask ? view.mask + static_cast<std::ptrdiff_t>(y) * view.maskStride : nullptr;
        for (std::uint32_t x = 0; x < width; ++x) {
            const Color c = row.color(x);
            if (c.alpha != 0) add(mask ? mask[x] : 0, c);
        }
    }
}

// The palette's entries in palette order, then zero entries up to 256.
// Stored in place at the end of the output rather than gathered byte by
// byte first: for a sprite, the block is a good part of the file.
void Writer::writePalette(OutputFile& out) const {
    const std::size_t size = 4 + std::size_t{Format::paletteColorCount} * depth->entrySize;
    std::uint8_t* const block = out.spare(size);
    std::uint8_t* p = block;
    putLe32(p, depth->paletteType);
    const PaletteEntries& entries = entriesOf(*palette);
    for (std::uint32_t i = 0; i < entries.size; ++i) depth->putEntry(p, entries.colors[i]);
    std::fill(p, block + size, std::uint8_t{0});
    out.commit(size);
}

}  // namespace RLE
