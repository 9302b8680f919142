#include "policy/Encoding.h"

#include <cstddef>
#include <string>

#include "policy/SharedPalette.h"
#include "policy/StoreTypes.h"
#include "image/IndexedRow.h"
#include "rle/Writer.h"

namespace Policy {

namespace {

// The writer's options for these choices: the one translation of them.
RLE::WriteOptions writeOptions(const RLE::ImageView& image, const EncodeOptions& options) {
    RLE::WriteOptions o;
    o.type = static_cast<int>(options.storeType);
    o.dither = options.dither;
    o.paletteDepth = static_cast<int>(options.paletteDepth);
    const bool octree = options.quantizer == Quantizer::Octree;
    // Giving a shared palette asks for it: Never becomes Always.
    const Quantize quantize =
        options.sharedPalette && options.quantize == Quantize::Never ? Quantize::Always : options.quantize;
    switch (quantize) {
    case Quantize::Never: o.palette = RLE::PaletteMode::Exact; break;
    case Quantize::Always: o.palette = octree ? RLE::PaletteMode::Octree : RLE::PaletteMode::Quantize; break;
    case Quantize::Auto:
        // Exact colours counted once by the writer, the quantizer where they do not fit.
        o.palette = RLE::PaletteMode::Auto;
        o.fallback = octree ? RLE::PaletteFallback::Octree : RLE::PaletteFallback::Quantize;
        break;
    }
    if (options.sharedPalette && !octree) o.sharedPalette = &options.sharedPalette->palette();
    // An indexed image's palette always fits: where no quantizer is asked for,
    // it is kept as it is, order and indices.
    if (options.keepPalette && image.indexed() && quantize != Quantize::Always)
        o.palette = RLE::PaletteMode::Kept;
    return o;
}

PaletteUsed paletteUsed(const RLE::Writer& writer) {
    const std::optional<RLE::PaletteMode> used = writer.paletteUsed();
    if (!used) return PaletteUsed::None;
    switch (*used) {
    case RLE::PaletteMode::Exact: return PaletteUsed::Exact;
    case RLE::PaletteMode::Kept: return PaletteUsed::Kept;
    case RLE::PaletteMode::Octree:
    case RLE::PaletteMode::Quantize:
    case RLE::PaletteMode::Auto: break;
    }
    return PaletteUsed::Quantized;
}

const std::uint8_t* rowOf(const std::uint8_t* start, std::ptrdiff_t stride, std::uint32_t y) {
    return start + static_cast<std::ptrdiff_t>(y) * stride;
}

// What the losses ask of a visible pixel.
struct Visible {
    std::uint8_t opacity;
    bool coloured;      // not black
    std::uint8_t team;  // its mask value, 0 without a mask
};

// Whether some visible pixel passes test: the one walk over the pixels that
// finding the losses takes.
template <class Test>
bool anyVisible(const RLE::ImageView& image, Test test) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* mask = image.hasMask() ? rowOf(image.mask, image.maskStride, y) : nullptr;
        const auto team = [mask](std::uint32_t x) { return mask ? mask[x] : std::uint8_t{0}; };
        if (image.indexed()) {
            const RLE::IndexedRow row(image, y);
            for (std::uint32_t x = 0; x < image.width; ++x)
                if (const RLE::Color c = row.color(x);
                    c.alpha != 0 && test(Visible{c.alpha, (c.argb() & 0xffffff) != 0, team(x)}))
                    return true;
            continue;
        }
        const std::uint8_t* p = rowOf(image.pixels, image.stride, y);
        for (std::uint32_t x = 0; x < image.width; ++x, p += 4)
            if (p[3] != 0 && test(Visible{p[3], (p[0] | p[1] | p[2]) != 0, team(x)})) return true;
    }
    return false;
}

}  // namespace

std::vector<Loss> losses(const RLE::ImageView& image, const EncodeOptions& options) {
    const StoreTypeFacts* type = findStoreType(options.storeType);
    if (!type) return {};
    std::vector<Loss> found;
    if (!type->colours && anyVisible(image, [](Visible v) { return v.coloured; })) found.push_back(Loss::Colours);
    // A mask is lost only where it marks some visible pixel: an empty one
    // (a sprite without team colour) loses nothing.
    const bool maskLost = !type->maskKept || options.paletteDepth == 16;
    if (image.hasMask() && maskLost && anyVisible(image, [](Visible v) { return v.team != 0; }))
        found.push_back(type->maskKept ? Loss::MaskByDepth : Loss::Mask);
    // Shadows have their own opacity (132 in type 6) whatever the image's.
    if (type->colours && type->opacityBits == 1 &&
        anyVisible(image, [](Visible v) { return v.opacity != 255; }))
        found.push_back(Loss::PartialOpacity);
    return found;
}

std::string warning(Loss loss, const EncodeOptions& options, PaletteUsed used) {
    const StoreTypeFacts* facts = findStoreType(options.storeType);
    const std::string type = facts ? std::string(facts->name) : "type " + std::to_string(options.storeType);
    switch (loss) {
    case Loss::Colours: return type + " stores shadows: every colour becomes black (types 3, 8 and 9 keep colours)";
    case Loss::Mask: return type + " has no team colour: the mask is not stored (types 1 and 9 keep it)";
    case Loss::MaskByDepth: return "16-bit palette entries hold no team colour: the mask is lost";
    case Loss::PartialOpacity: break;
    }
    // Dithering spreads opacity into a pattern, except against the quality
    // quantizer's palette, whose entries carry no partial opacity to spread.
    const bool pattern =
        options.dither && !(used == PaletteUsed::Quantized && options.quantizer == Quantizer::Quality);
    return type + " keeps no partial opacity: partly transparent pixels became " +
           (pattern ? "a pattern of opaque and transparent ones" : "opaque") + " (types 8 and 9 keep 5-bit opacity)";
}

Encoded encode(const RLE::ImageView& image, const EncodeOptions& options, const std::string& name) {
    RLE::Writer writer(image, name, writeOptions(image, options));
    Encoded done;
    done.bytes = writer.writeToMemory();
    done.palette = paletteUsed(writer);
    return done;
}

Encoded write(const RLE::ImageView& image, const EncodeOptions& options, const std::string& path) {
    RLE::Writer writer(image, path, writeOptions(image, options));
    writer.write();
    Encoded done;
    done.palette = paletteUsed(writer);
    return done;
}

}  // namespace Policy
