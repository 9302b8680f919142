// The palette builder and remapper on arbitrary images, with and without a
// mask, at both palette depths, dithered or not. Whatever the pixels:
// - the palette holds at most 256 entries, RGB565 colours without team value
//   at depth 16, and is exact (every colour an entry) when it says so;
// - every visible pixel gets an index below the palette size and keeps its
//   opacity; a transparent pixel stays transparent;
// - at depth 32 no pixel gains or loses team colour, and with at most 64
//   distinct team values every pixel's entry has exactly its value.
//
// Input: one flags byte (bit 0: mask, bit 1: depth 16, bit 2: dither), one
// width byte (1 + value % 64), then records of five bytes (opacity, red,
// green, blue, team value) for the pixels, row by row; a partial last row is
// dropped.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>

#include "quantize/ColorHistogram.h"
#include "quantize/PaletteBuilder.h"
#include "quantize/Remapper.h"

namespace {

constexpr std::size_t recordSize = 5;

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "palette builder finding: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 2) return 0;
    const bool hasMask = bytes[0] & 1;
    const int depth = bytes[0] & 2 ? 16 : 32;
    const bool dither = bytes[0] & 4;
    const std::uint32_t width = 1 + bytes[1] % 64;
    const std::uint32_t height = static_cast<std::uint32_t>((size - 2) / recordSize / width);
    if (height == 0) return 0;

    std::vector<RLE::Color> pixels;
    std::vector<std::uint8_t> mask;
    std::set<std::uint32_t> pairs;
    std::set<std::uint8_t> teams;
    for (std::size_t i = 0; i < std::size_t{width} * height; ++i) {
        const std::uint8_t* r = bytes + 2 + i * recordSize;
        pixels.emplace_back(r[0], r[1], r[2], r[3]);
        mask.push_back(hasMask ? r[4] : 0);
        if (r[0] == 0) continue;
        pairs.insert(RLE::ColorHistogram::keyOf(pixels.back(), mask.back(), depth).argb());
        if (mask.back() != 0) teams.insert(mask.back());
    }
    const RLE::PixelView view{width, height, pixels.data(), width, hasMask ? mask.data() : nullptr, width};
    RLE::PaletteBuilder builder(depth);
    builder.add(view);
    const RLE::Palette palette = builder.build();
    const std::size_t entries = palette.entries.size();
    if (entries > 256) finding("more than 256 entries");
    if (palette.exact != (pairs.size() <= 256)) finding("exact exactly when the colours fit");
    if (palette.exact && entries != pairs.size()) finding("an exact palette of another size");
    if (pairs.empty()) return 0;
    for (RLE::Color e : palette.entries)
        if (depth == 16 && !(RLE::ColorHistogram::keyOf(e, 0, 16) == e)) finding("a 16-bit entry that is no RGB565 colour");

    const RLE::RemappedImage remapped = RLE::Remapper(palette).remap(view, dither);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        if (remapped.opacity[i] != pixels[i].alpha) finding("an opacity changed");
        if (pixels[i].alpha == 0) continue;
        if (remapped.indices[i] >= entries) finding("an index beyond the palette");
        const RLE::Color e = palette.entries[remapped.indices[i]];
        if (palette.exact && !dither && !(e == RLE::ColorHistogram::keyOf(pixels[i], mask[i], depth)))
            finding("an exact palette that changes a colour");
        if (depth == 16) continue;
        if ((e.alpha == 0) != (mask[i] == 0)) finding("team colour gained or lost");
        if (teams.size() <= 64 && e.alpha != mask[i]) finding("a team value changed");
    }
    return 0;
}
