/*
 * Holds a constant table of what people are told about each store type and finds its rows by
 * number or by the start of a description. While compiling, the table is checked row by row
 * against the codec's own, so a change to one alone that breaks the match stops the build. The
 * span and pointers handed out refer to static storage and stay valid.
 */
#include "policy/StoreTypes.h"

#include <array>

#include "rle/Format.h"

namespace Policy {

namespace {

constexpr std::array<StoreTypeFacts, 6> facts{{
    {1, "type 1", true, 1, true, true, "palette indices", "none (opaque or transparent)",
     "palette indices"},
    {3, "type 3", false, 1, true, false, "RGB565 colours", "none (opaque or transparent)",
     "16-bit colour"},
    {6, "type 6", false, 1, false, false, "shadows: black at opacity 132", "none (fixed)", "shadow"},
    {7, "type 7", false, 5, false, false, "shadows: black", "5-bit", "shadow with opacity"},
    {8, "type 8", false, 5, true, false, "RGB565 colours", "5-bit", "16-bit colour with opacity"},
    {9, "type 9", true, 5, true, true, "palette indices", "5-bit", "palette indices with opacity"},
}};

// The two tables agree on every store type and on what the codec decides by.
constexpr bool agree() {
    // Compared first, so that the loop can index both tables by i.
    if (facts.size() != RLE::Format::storeTypes.size()) return false;
    for (std::size_t i = 0; i < facts.size(); ++i) {
        const RLE::Format::StoreType& codec = RLE::Format::storeTypes[i];
        // Rows are matched by position, so both tables must keep the same order.
        if (facts[i].id != codec.id || facts[i].paletted != codec.paletted ||
            facts[i].maskKept != codec.paletted || !codec.description.starts_with(facts[i].name) ||
            (facts[i].opacityBits == 5) != codec.alphaFlag)
            return false;
    }
    return true;
}
static_assert(agree());

}  // namespace

std::span<const StoreTypeFacts> storeTypes() { return facts; }

const StoreTypeFacts* findStoreType(std::uint32_t id) {
    for (const StoreTypeFacts& type : facts)
        if (type.id == id) return &type;
    return nullptr;
}

std::optional<DescribedStoreType> describedStoreType(std::string_view description) {
    for (const StoreTypeFacts& type : facts) {
        const std::size_t after = type.name.size();
        // The name must be followed by a space or the end: "type 9 (paletted" matches, "type 90"
        // does not.
        if (!description.starts_with(type.name) || (description.size() > after && description[after] != ' '))
            continue;
        const bool depth16 = description.find(RLE::Format::palette16Description, after) != std::string_view::npos;
        return DescribedStoreType{type.id, depth16 ? 16u : 32u};
    }
    return std::nullopt;
}

}  // namespace Policy
