#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "image/Color.h"
#include "rle/Error.h"
#include "rle/Format.h"
#include "rle/LittleEndian.h"

namespace RLE {

// The two ways of writing a palette entry: RGB565, with no room for the team
// colour, or the entry's four bytes with the team colour last.
struct PaletteDepth {
    int bits;
    std::uint32_t paletteType;
    std::uint32_t entrySize;
    void (*appendEntry)(std::vector<std::uint8_t>& out, Color entry);
};

inline void appendEntry16(std::vector<std::uint8_t>& out, Color entry) {
    appendLe16(out, Format::packRgb565(entry.red, entry.green, entry.blue));
}

inline void appendEntry32(std::vector<std::uint8_t>& out, Color entry) { appendLe32(out, entry.argb()); }

inline constexpr std::array<PaletteDepth, 2> paletteDepths{{
    {16, Format::paletteType16, 2, &appendEntry16},
    {32, Format::paletteType32, 4, &appendEntry32},
}};

inline const PaletteDepth& findPaletteDepth(int bits) {
    for (const PaletteDepth& depth : paletteDepths)
        if (depth.bits == bits) return depth;
    throw Error(ErrorKind::Unsupported, "Unsupported RLE palette depth.");
}

}  // namespace RLE
