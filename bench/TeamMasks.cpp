/*
 * Measures how much of a sprite's team-colour mask survives a palette method. teamMaskOf derives
 * the mask from the sprite's own colours, one of the two shownBy functions runs both through its
 * method, and teamColourTally compares the outcome with the mask. The mask and the shown values
 * are packed in row order without padding, so one index names the same pixel in both.
 */
#include "TeamMasks.h"

#include <algorithm>
#include <memory>

#include "quantize/PaletteBuilder.h"
#include "quantize/Remapper.h"
#include "rle/Reader.h"
#include "rle/Writer.h"

namespace bench {

namespace {

// The team value each pixel shows, 0 for none or transparent.
std::vector<std::uint8_t> shownByOctree(const Image& sprite, const std::vector<std::uint8_t>& mask, bool dither) {
    const std::size_t bytes = sprite.pixels() * 4;
    // The bitmap takes ownership of its buffers, so it gets copies of the pixels and the mask.
    RLE::auto_array<unsigned char> data(new unsigned char[bytes]);
    std::copy_n(sprite.bitmap->data.get(), bytes, data.get());
    RLE::auto_array<unsigned char> maskData(new unsigned char[mask.size()]);
    std::copy(mask.begin(), mask.end(), maskData.get());
    const auto width = static_cast<std::int32_t>(sprite.width);
    const RLE::Bitmap bitmap(sprite.width, sprite.height, RLE::PixelFormat::Argb32Bpp, std::move(data), width * 4,
                             std::move(maskData), width, "sprite");
    const std::vector<std::uint8_t> file = RLE::Writer(bitmap, "sprite", 9, dither, true, 32).writeToMemory();
    const std::unique_ptr<RLE::Bitmap> read = RLE::Reader("sprite").read(file);
    std::vector<std::uint8_t> shown(sprite.pixels(), 0);
    for (std::uint32_t y = 0; y < sprite.height; ++y)
        for (std::uint32_t x = 0; x < sprite.width; ++x) {
            const std::size_t i = std::size_t{y} * sprite.width + x;
            // The decoded bitmap is addressed through its own strides, while the result is packed
            // by width.
            const bool visible = read->data[std::size_t{y} * read->stride + 4 * x + 3] != 0;
            shown[i] = visible ? read->maskData[std::size_t{y} * read->maskStride + x] : 0;
        }
    return shown;
}

std::vector<std::uint8_t> shownByBuilder(const Image& sprite, const std::vector<std::uint8_t>& mask, bool dither) {
    // The view points into the sprite and the mask, and serves both building the palette and
    // remapping.
    const RLE::PixelView view{sprite.width, sprite.height, reinterpret_cast<const RLE::Color*>(sprite.bitmap->data.get()),
                              sprite.width, mask.data(), sprite.width};
    RLE::PaletteBuilder builder(32);
    builder.add(view);
    const RLE::Palette palette = builder.build();
    const RLE::RemappedImage remapped = RLE::Remapper(palette).remap(view, dither);
    std::vector<std::uint8_t> shown(sprite.pixels(), 0);
    // The alpha of a palette entry carries the team value here; whether a pixel is visible comes
    // from the separate opacity array.
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (remapped.opacity[i] != 0) shown[i] = palette.entries[remapped.indices[i]].alpha;
    return shown;
}

}  // namespace

std::vector<std::uint8_t> teamMaskOf(const Image& sprite) {
    std::vector<std::uint8_t> mask(sprite.pixels(), 0);
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const std::uint8_t* p = &sprite.rgba[i * 4];
        const int r = p[0], g = p[1], b = p[2];
        // Red and blue must both exceed green by at least 40: (200, 60, 180) counts, (120, 60, 99)
        // does not.
        if (p[3] == 0 || r < g + 40 || b < g + 40) continue;
        const int brightness = (r + b) / 2;
        // The mean of red and blue picks the level: 109 gives 95, 110 gives 127, 180 gives 159.
        mask[i] = brightness < 110 ? 95 : brightness < 180 ? 127 : 159;
    }
    return mask;
}

TeamTally teamColourTally(const Image& sprite, bool octree, bool dither) {
    const std::vector<std::uint8_t> mask = teamMaskOf(sprite);
    const std::vector<std::uint8_t> shown = octree ? shownByOctree(sprite, mask, dither) : shownByBuilder(sprite, mask, dither);
    TeamTally tally;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // Pixels transparent in the sprite enter none of the four counts.
        if (sprite.rgba[i * 4 + 3] == 0) continue;
        if (mask[i] == 0) {
            tally.gained += shown[i] != 0;
            continue;
        }
        ++tally.teamPixels;
        // For a mask value of 127, showing 127 is kept and 0 is lost. Showing 95 is neither, so
        // kept and lost need not add up to teamPixels.
        tally.kept += shown[i] == mask[i];
        tally.lost += shown[i] == 0;
    }
    return tally;
}

}  // namespace bench
