#pragma once

// The RLE sprite format
// =====================
//
// An RLE file holds one image. All numbers are unsigned little-endian and
// fields follow each other without gaps:
//
//   header        20 bytes
//     0  2  magic       "RL"
//     2  4  dataSize    bytes from the row offset table to the end of the file
//                       (the writer fills it in, the reader ignores it)
//     6  4  width       pixels per row
//    10  4  height      rows
//    14  4  storeType   1, 3, 6, 7, 8 or 9 (below)
//    18  2  colorCount  0, or 256 when a palette block follows
//   palette block (only when colorCount is 256)
//     0  4  paletteType 3: 256 RGB565 entries of 2 bytes (team colour 0)
//                       5: 256 entries of 4 bytes: blue, green, red, team colour
//   row offset table   height values of 4 bytes: where row i starts, counted
//                      from the first byte of the table (so row 0 is at 4*height)
//   rows               top row first, directly after each other; nothing follows
//
// A row is a sequence of (transparent run, pixel run) pairs whose counts add up
// to exactly width:
//
//   t  one count byte: the next t pixels are transparent (0, 0, 0, 0), mask 0.
//      If the row is now complete it ends here.
//   k  one count byte, then the bytes of n stored pixels. In store types 7, 8
//      and 9 bit 7 of k is the alpha flag and n = k & 127; in 1, 3 and 6 n = k.
//
// Runs of length 0 are valid (the writer emits an empty pixel run after 255
// transparent pixels that did not reach a visible one); a row of width 0 has no
// bytes. The reader tolerates one zero byte before a row, between where the
// previous row (or the table) ended and where the table says the row starts.
//
// Store types, and the bytes of one stored pixel (unflagged / flagged run):
//
//   1  "type 1"                   index                / -
//   3  "type 3 (16 bpp)"          RGB565 colour        / -
//   6  "type 6 (shadow)"          nothing              / -
//   7  "type 7 (shadow + alpha)"  nothing              / shadow byte s
//   8  "type 8 (16 bpp + alpha)"  RGB565 colour        / opacity a, RGB565 colour
//   9  "type 9"                   index                / opacity a, index
//
// What a stored pixel decodes to (blue, green, red; alpha unflagged / flagged):
//
//   1, 9  the palette entry's colour; 255 / expand5(a); mask = the entry's 4th byte
//   3, 8  the expanded RGB565 colour;  255 / expand5(a)
//   6, 7  black;                       132 / shadowToOpacity(s)
//
// RGB565 keeps blue in bits 0-4, green in bits 5-10 and red in bits 11-15. An
// opacity byte is a 5-bit opacity 0..31; a shadow byte is 32 minus a 5-bit
// opacity, and readers accept 17..32 only. The unflagged shadow opacity 132 is
// expand5(16).
//
// The writer cuts transparent runs at 255 pixels and pixel runs at the store
// type's largest run; a pixel counts as transparent when its opacity is 0, and
// a pixel run is flagged when its first pixel's opacity is below the store
// type's threshold. Type 7 flags below 128, not 132: opacities 128..131 would
// need the shadow byte 16, which readers refuse, and the unflagged shadow
// (opacity 132) already stands for them.

#include <array>
#include <cstdint>
#include <string_view>

#include "image/Channels.h"

namespace RLE::Format {

inline constexpr std::string_view magic = "RL";
inline constexpr std::uint32_t headerSize = 20;
inline constexpr std::uint32_t paletteColorCount = 256;
inline constexpr std::uint32_t paletteType16 = 3;
inline constexpr std::uint32_t paletteType32 = 5;
// The reader's description of a file is its store type's description, then
// for a paletted file one of these, the number of colours and the closing.
inline constexpr std::string_view palette16Description = " (paletted 16 bit, ";
inline constexpr std::string_view palette16Closing = " colors)";
inline constexpr std::string_view palette32Description = " (paletted 32 bit, ";
inline constexpr std::string_view palette32Closing = " colors + team color)";
inline constexpr std::uint32_t alphaFlag = 0x80;
inline constexpr std::uint32_t maxTransparentRun = 255;
inline constexpr std::uint8_t shadowOpacity = 132;
inline constexpr std::uint8_t minShadowByte = 17;
inline constexpr std::uint8_t maxShadowByte = 32;
inline constexpr std::uint8_t opacityByteLimit = 32;  // opacity bytes are below this
// The largest width whose rows of 4-byte pixels fit a signed 32-bit stride.
inline constexpr std::uint32_t maxWidth = 536'870'911;

// The header and the largest palette block.
inline constexpr std::uint32_t largestHead = headerSize + 4 + 4 * paletteColorCount;

// The most bytes a file of width x height pixels can give a read: the header
// and palette block, per row its place in the row table and the zero byte
// tolerated before it, and per pixel the most a pixel takes (a transparent
// count, a run count, an opacity byte and a 16-bit colour: type 8 runs of one
// pixel). Readers read no further, so an endless stream or a padded file
// costs no more than the picture its header announces. Zero counts that move
// no pixel on, which no writer makes, could take a row further. Rows wider
// than maxWidth are refused from the header, so nothing beyond it is needed
// (and the product stays within 64 bits).
constexpr std::uint64_t largestFileBytes(std::uint32_t width, std::uint32_t height) {
    if (width > maxWidth) return largestHead;
    return largestHead + std::uint64_t{5} * height + std::uint64_t{5} * width * height;
}

// What differs between the store types, as data shared by reader and writer.
struct StoreType {
    std::uint32_t id;
    std::string_view description;
    bool alphaFlag;      // pixel-run counts carry the alpha flag in bit 7
    bool paletted;       // pixels are palette indices; the image has a mask
    std::uint32_t largestRun;        // the writer's longest pixel run
    std::uint32_t opacityThreshold;  // the writer flags runs starting below this
};

inline constexpr std::array<StoreType, 6> storeTypes{{
    {1, "type 1", false, true, 255, 0},
    {3, "type 3 (16 bpp)", false, false, 255, 0},
    {6, "type 6 (shadow)", false, false, 255, 0},
    {7, "type 7 (shadow + alpha)", true, false, 127, 128},
    {8, "type 8 (16 bpp + alpha)", true, false, 127, 255},
    {9, "type 9", true, true, 127, 255},
}};

// The store type with this number, or nullptr for an unknown one.
constexpr const StoreType* findStoreType(std::uint32_t id) {
    for (const StoreType& type : storeTypes)
        if (type.id == id) return &type;
    return nullptr;
}

// A shadow byte (17..32) to its opacity: expand5(32 - s).
constexpr std::uint32_t shadowToOpacity(std::uint32_t s) { return 255 - (255 * s - 240) / 31; }
// An opacity to its shadow byte: 32 - round5(opacity).
constexpr std::uint32_t opacityToShadow(std::uint32_t opacity) {
    return (8032 - 31 * opacity) / 255 + 1;
}

// The opacity that a pixel of opacity a shows once written in a store type
// that stores colour: 0 stays transparent; a type without the alpha flag shows
// every visible pixel opaque, one with it rounds opacities below its threshold
// to five bits, which turns 1..4 into 0.
constexpr std::uint32_t shownOpacity(const StoreType& type, std::uint32_t a) {
    if (a == 0) return 0;
    if (!type.alphaFlag || a >= type.opacityThreshold) return 255;
    return expand5(round5(a));
}

}  // namespace RLE::Format
