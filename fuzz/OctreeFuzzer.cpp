// The octree on arbitrary colour sequences, with and without the mask
// component. Whatever the samples, the palette holds 1 to 256 distinct
// cell centres and every lookup, also of colours never added, gives an
// index below the palette size.
//
// Input: one flags byte (bit 0: mask component), then records of five bytes:
// a repeat byte and the sample's a, r, g, b. A repeat byte below 128 adds the
// sample that many times plus one, from 128 on (repeat - 127) * 32 times, so
// short inputs can build the large counts that decide which cells are kept.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "quantize/Octree.h"

namespace {

constexpr std::size_t recordSize = 5;
constexpr std::uint64_t maxSamples = std::uint64_t{1} << 18;  // keeps one input fast

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "octree finding: %s\n", what);
    std::abort();
}

std::uint32_t repeatCount(std::uint8_t repeat) {
    return repeat < 128 ? repeat + 1u : (repeat - 127u) * 32u;
}

// Cell centres lie at odd multiples of half a cell width, which is 4 or more.
void checkPalette(const RLE::Octree& octree, bool hasMask) {
    const std::uint32_t size = octree.getPaletteSize();
    if (size == 0 || size > 256) finding("palette size outside 1..256");
    const RLE::Color* palette = octree.getPalette();
    if (!palette) finding("no palette after buildPalette");
    std::vector<std::uint32_t> packed;
    for (std::uint32_t i = 0; i < size; ++i) {
        const RLE::Color c = palette[i];
        for (std::uint8_t v : {c.red, c.green, c.blue})
            if (v == 0 || v % 4 != 0) finding("an entry that is no cell centre");
        if (c.alpha % 4 != 0 || (!hasMask && c.alpha != 0)) finding("an entry with a wrong mask value");
        packed.push_back(c.argb());
    }
    std::sort(packed.begin(), packed.end());
    if (std::adjacent_find(packed.begin(), packed.end()) != packed.end()) finding("two entries of one colour");
}

void checkLookup(const RLE::Octree& octree, std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    if (octree.getPaletteIndex(a, r, g, b) >= octree.getPaletteSize()) finding("lookup index beyond the palette");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size == 0) return 0;
    const bool hasMask = bytes[0] & 1;
    const std::uint8_t* records = bytes + 1;
    const std::size_t recordCount = (size - 1) / recordSize;

    RLE::Octree octree(hasMask);
    if (octree.getPaletteSize() != 0 || octree.getPalette()) finding("a palette before buildPalette");
    std::uint64_t samples = 0;
    for (std::size_t i = 0; i < recordCount && samples < maxSamples; ++i) {
        const std::uint8_t* rec = records + i * recordSize;
        const std::uint32_t a = hasMask ? rec[1] : 0;
        for (std::uint32_t n = repeatCount(rec[0]); n > 0; --n) octree.addColor(a, rec[2], rec[3], rec[4]);
        samples += repeatCount(rec[0]);
    }
    octree.buildPalette();
    if (samples == 0 && octree.getPaletteSize() != 64) finding("an empty octree is not the 64-entry grid");
    checkPalette(octree, hasMask);

    // Every colour added, each with one component nudged, and a coarse grid
    // over the whole colour space.
    for (std::size_t i = 0; i < recordCount; ++i) {
        const std::uint8_t* rec = records + i * recordSize;
        const std::uint32_t a = hasMask ? rec[1] : 0;
        checkLookup(octree, a, rec[2], rec[3], rec[4]);
        checkLookup(octree, a, rec[2] ^ rec[0], rec[3], rec[4] ^ 0x80);
        if (hasMask) checkLookup(octree, a ^ 0x80, rec[2], rec[3] ^ 0x40, rec[4]);
    }
    for (std::uint32_t a = 0; a < 256; a += hasMask ? 64 : 256)
        for (std::uint32_t r = 0; r < 256; r += 32)
            for (std::uint32_t g = 0; g < 256; g += 32)
                for (std::uint32_t b = 0; b < 256; b += 32) checkLookup(octree, a, r + 31, g, b + 17);
    return 0;
}
