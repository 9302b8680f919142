/*
 * Tries to turn pairs of palette index and opacity into a palette picture without loss. A first
 * pass rejects pixels a palette cannot express and records which entries visible pixels use. The
 * indices are then copied, and if transparent pixels exist, a second pass moves them to an unused
 * entry that is made transparent.
 */
#include "IndexedPicture.h"

#include <algorithm>
#include <array>

namespace cli {

namespace {

constexpr std::uint32_t opaque = 0xff000000;

}  // namespace

std::optional<PngImage> indexedPicture(std::uint32_t width, std::uint32_t height,
                                       const std::vector<std::uint32_t>& palette,
                                       const std::vector<std::uint8_t>& indexAlpha) {
    const std::size_t count = std::size_t{width} * height;
    if (palette.empty() || palette.size() > 256 || indexAlpha.size() != 2 * count)
        return std::nullopt;
    std::array<bool, 256> used{};
    bool anyTransparent = false;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t index = indexAlpha[2 * i], alpha = indexAlpha[2 * i + 1];
        if (alpha == 255) {
            used[index] = true;
        } else if (alpha == 0 && index == 0) {
            anyTransparent = true;
        } else {
            return std::nullopt;  // partial opacity, or an invisible pixel with a colour
        }
    }
    PngImage picture;
    picture.width = width;
    picture.height = height;
    picture.layout = PngImage::Layout::Indexed;
    // The top byte holds the team value, not opacity, so it is replaced: 0x05102030 becomes
    // 0xff102030.
    for (std::uint32_t entry : palette) picture.palette.push_back(opaque | (entry & 0xffffff));
    picture.pixels.resize(count);
    for (std::size_t i = 0; i < count; ++i) picture.pixels[i] = indexAlpha[2 * i];
    if (!anyTransparent) return picture;

    const auto end = used.begin() + static_cast<std::ptrdiff_t>(palette.size());
    // The search stops at the palette's real size: with 4 entries and visible pixels using 0, 1
    // and 3, spare is 2.
    const auto spare = static_cast<std::size_t>(std::find(used.begin(), end, false) - used.begin());
    if (spare == palette.size()) return std::nullopt;  // every entry is seen
    picture.palette[spare] = 0;
    // Opacity picks the pixels to move, not the index, since visible pixels may use index 0 too.
    for (std::size_t i = 0; i < count; ++i)
        if (indexAlpha[2 * i + 1] == 0) picture.pixels[i] = static_cast<std::uint8_t>(spare);
    return picture;
}

}  // namespace cli
