#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace Policy {

// What each store type keeps of a picture: the one table every door shows
// (the tool's help, the C interface, Python, the web page, GIMP's dialog).
// The codec's own table (RLE::Format::storeTypes) holds what reader and
// writer need; this one adds what people are told, and is held to it.
struct StoreTypeFacts {
    std::uint32_t id;
    std::string_view name;      // "type 9": what the reader's description begins with
    bool paletted;              // a 256-entry palette: palette mode and depth apply
    std::uint32_t opacityBits;  // 1: opaque or transparent (shadow or nothing for 6); 5: 32 levels
    bool colours;               // false for the shadow types: every pixel is black
    bool maskKept;              // a team-colour value per palette entry (32-bit palettes only)
    std::string_view stores;    // what a pixel holds, in a few words
    std::string_view opacity;   // what becomes of opacity, in a few words
    std::string_view summary;   // one line for a choice in a dialog or a menu
};

// In the codec's order: 1, 3, 6, 7, 8, 9.
std::span<const StoreTypeFacts> storeTypes();
// The facts of that store type, or nullptr for a number that is none.
const StoreTypeFacts* findStoreType(std::uint32_t id);

// The store type and palette depth that a description as the reader writes
// it names ("type 9 (paletted 16 bit, 256 colors)": type 9, 16-bit entries;
// a depth of 32 unless it says 16), so that a decoded picture, which keeps it
// (a PNG's Description), encodes back as it came. A store type's name alone
// ("type 3") will do; any other text is none of ours: nullopt.
struct DescribedStoreType {
    std::uint32_t id;
    std::uint32_t paletteDepth;
};
std::optional<DescribedStoreType> describedStoreType(std::string_view description);

}  // namespace Policy
