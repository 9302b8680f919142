#include "quantize/Remapper.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "quantize/ColorHistogram.h"
#include "quantize/Float4.h"
#include "quantize/LocalContrast.h"

namespace RLE {

namespace {

// Share of its error a pixel passes on, and the largest error (as a length in
// 8-bit RGB) it passes on in full; larger errors are scaled down to it.
constexpr float ditherStrength = 0.6f;
constexpr float errorLimit = 28.0f;
// On flat and slowly changing areas (local contrast below quietContrast) the
// share falls with the contrast, down to quietShare of it: there the palette's
// entries lie close together (see ColorHistogram), so banding is slight, and
// full diffusion between them is what shows as grain and costs PSNR.
constexpr float quietContrast = 16.0f;
constexpr float quietShare = 0.2f;
constexpr std::array<float, 511> contrastShares = [] {
    std::array<float, 511> shares{};
    for (std::size_t c = 0; c < shares.size(); ++c)
        shares[c] = ditherStrength * std::clamp(static_cast<float>(c) / quietContrast, quietShare, 1.0f);
    return shares;
}();

RemappedImage sized(const PixelView& image) {
    RemappedImage out;
    out.width = image.width;
    out.height = image.height;
    const std::size_t count = std::size_t{image.width} * image.height;
    out.indices.assign(count, 0);
    out.opacity.assign(count, 0);
    return out;
}

std::uint8_t teamAt(const std::uint8_t* mask, std::uint32_t x, int depth) {
    return mask && depth == 32 ? mask[x] : 0;
}

// The running error of one row, red, green, blue and a spare lane a pixel, with
// a pixel of room on either side so that neighbours beyond the edges need no
// test.
struct ErrorRow {
    explicit ErrorRow(std::uint32_t width) : values((width + 2) * 4, 0.0f) {}
    float* at(std::int64_t x) { return values.data() + (x + 1) * 4; }
    void clear() { std::fill(values.begin(), values.end(), 0.0f); }
    std::vector<float> values;
};

// Who may take error in one row: each pixel's team value, or noone for
// transparent pixels, with a pixel of room on either side (noone) and an
// all-noone row below the last.
struct TakerRow {
    static constexpr std::uint16_t noone = 0xFFFF;
    explicit TakerRow(std::uint32_t width) : values(width + 2, noone) {}
    void fill(const Color* row, const std::uint8_t* mask, int depth) {
        for (std::size_t x = 0; x + 2 < values.size(); ++x)
            values[x + 1] = row[x].alpha == 0 ? noone : teamAt(mask, static_cast<std::uint32_t>(x), depth);
    }
    void clear() { std::fill(values.begin(), values.end(), noone); }
    std::uint16_t at(std::int64_t x) const { return values[static_cast<std::size_t>(x + 1)]; }
    std::vector<std::uint16_t> values;
};

}  // namespace

Remapper::Remapper(const Palette& palette) : palette(palette), entries(PaletteSearch::entriesOf(palette.entries)) {
    if (palette.entries.empty() || palette.entries.size() > 256)
        throw std::runtime_error("A palette needs 1 to 256 entries.");
}

RemappedImage Remapper::remap(const PixelView& image, bool dither) const {
    return dither && !palette.exact ? dithered(image) : plain(image);
}

RemappedImage Remapper::plain(const PixelView& image) const {
    RemappedImage out = sized(image);
    PaletteSearch search(entries);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const Color* row = image.row(y);
        const std::uint8_t* mask = image.maskRow(y);
        const std::size_t base = std::size_t{y} * image.width;
        // Neighbours often share a colour: the previous pixel's entry is reused.
        Color previous;
        std::uint8_t previousIndex = 0;
        bool seen = false;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (row[x].alpha == 0) continue;
            const Color key = ColorHistogram::keyOf(row[x], teamAt(mask, x, palette.depth), palette.depth);
            if (!seen || !(key == previous))
                previousIndex = static_cast<std::uint8_t>(search.nearest(key.alpha, key.red, key.green, key.blue));
            previous = key;
            seen = true;
            out.indices[base + x] = previousIndex;
            out.opacity[base + x] = row[x].alpha;
        }
    }
    return out;
}

RemappedImage Remapper::dithered(const PixelView& image) const {
    RemappedImage out = sized(image);
    ErrorRow current(image.width), next(image.width);
    std::vector<std::uint16_t> contrasts(image.width);  // of the row being remapped
    TakerRow takers(image.width), takersBelow(image.width);
    if (image.height > 0) takersBelow.fill(image.row(0), image.maskRow(0), palette.depth);
    PaletteSearch search(entries);
    constexpr float limitSquared = errorLimit * errorLimit;
    const Float4 zero = Float4::all(0), full = Float4::all(255);
    std::vector<float> entryColors;  // red, green, blue, 0 of every entry
    for (Color e : palette.entries) entryColors.insert(entryColors.end(), {float(e.red), float(e.green), float(e.blue), 0});
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const Color* row = image.row(y);
        rowContrasts(row, rowAbove(image, y), image.width, contrasts.data());
        std::swap(takers, takersBelow);
        if (y + 1 < image.height)
            takersBelow.fill(image.row(y + 1), image.maskRow(y + 1), palette.depth);
        else
            takersBelow.clear();
        const std::size_t base = std::size_t{y} * image.width;
        const bool forward = y % 2 == 0;
        const std::int64_t step = forward ? 1 : -1;
        next.clear();
        for (std::uint32_t i = 0; i < image.width; ++i) {
            const std::int64_t x = forward ? i : image.width - 1 - i;
            const std::uint16_t team = takers.at(x);
            if (team == TakerRow::noone) continue;
            const Color pixel = row[x];
            const Float4 target =
                (Float4::of(pixel.red, pixel.green, pixel.blue, 0) + Float4::load(current.at(x))).clamped(zero, full);
            float t[4];
            target.store(t);
            const auto index = static_cast<std::uint8_t>(search.nearest(static_cast<std::uint8_t>(team), t[0], t[1], t[2]));
            out.indices[base + x] = index;
            out.opacity[base + x] = pixel.alpha;

            const Float4 error = target - Float4::load(&entryColors[std::size_t{index} * 4]);
            float e[4];
            error.store(e);
            const float squared = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
            // Only errors longer than the limit need the square root.
            const float limited = squared > limitSquared ? errorLimit / std::sqrt(squared) : 1.0f;
            const float share = contrastShares[contrasts[static_cast<std::size_t>(x)]];
            const Float4 passed = error * Float4::all(share * (pixel.alpha / 255.0f) * limited);

            // A neighbour takes a share only when it is visible and has the same team value.
            const auto give = [&](ErrorRow& row, std::int64_t nx, float weight) {
                (Float4::load(row.at(nx)) + passed * Float4::all(weight)).store(row.at(nx));
            };
            if (takers.at(x + step) == team) give(current, x + step, 7.0f / 16);
            if (takersBelow.at(x - step) == team) give(next, x - step, 3.0f / 16);
            if (takersBelow.at(x) == team) give(next, x, 5.0f / 16);
            if (takersBelow.at(x + step) == team) give(next, x + step, 1.0f / 16);
        }
        std::swap(current, next);
    }
    return out;
}

}  // namespace RLE
