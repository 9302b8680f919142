#pragma once

#include <array>
#include <cstdint>

#include "image/Color.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "rle/LittleEndian.h"

namespace RLE {

// The two ways of writing a palette entry: RGB565, with no room for the team
// colour, or the entry's four bytes with the team colour last.
struct PaletteDepth {
    int bits;
    std::uint32_t paletteType;
    std::uint32_t entrySize;
    // Stores the entry at out and advances out past it.
    void (*putEntry)(std::uint8_t*& out, Color entry);
};

inline void putEntry16(std::uint8_t*& out, Color entry) {
    putLe16(out, Format::packRgb565(entry.red, entry.green, entry.blue));
}

inline void putEntry32(std::uint8_t*& out, Color entry) { putLe32(out, entry.argb()); }

inline constexpr std::array<PaletteDepth, 2> paletteDepths{{
    {16, Format::paletteType16, 2, &putEntry16},
    {32, Format::paletteType32, 4, &putEntry32},
}};

inline const PaletteDepth& findPaletteDepth(int bits) {
    for (const PaletteDepth& depth : paletteDepths)
        if (depth.bits == bits) return depth;
    throw Error(ErrorKind::Unsupported, "Unsupported RLE palette depth.");
}

}  // namespace RLE
