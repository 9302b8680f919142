#include "quantize/ColorHistogram.h"

#include <array>
#include <stdexcept>

#include "rle/Format.h"

namespace RLE {

namespace {

constexpr std::array<double, 256> opacityWeights = [] {
    std::array<double, 256> w{};
    for (int a = 0; a < 256; ++a) w[a] = (a / 255.0) * (a / 255.0);
    return w;
}();

constexpr std::uint32_t hashOf(std::uint32_t key) { return (key * 0x9E3779B1u) ^ (key >> 15); }

}  // namespace

ColorHistogram::ColorHistogram(int paletteDepth) : depth_(paletteDepth), slots_(1024, 0) {
    if (paletteDepth != 16 && paletteDepth != 32) throw std::runtime_error("Unsupported RLE palette depth.");
}

Color ColorHistogram::keyOf(Color pixel, std::uint8_t team, int paletteDepth) {
    if (paletteDepth == 32) return Color(team, pixel.red, pixel.green, pixel.blue);
    const auto five = [](std::uint8_t v) { return static_cast<std::uint8_t>(Format::expand5(Format::round5(v))); };
    const auto six = [](std::uint8_t v) { return static_cast<std::uint8_t>(Format::expand6(Format::round6(v))); };
    return Color(0, five(pixel.red), six(pixel.green), five(pixel.blue));
}

void ColorHistogram::add(const PixelView& image) {
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const Color* row = image.row(y);
        const std::uint8_t* mask = image.maskRow(y);
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (row[x].alpha == 0) continue;
            // Runs of one colour are common: they add to the bin of the run's first pixel.
            const Color key = keyOf(row[x], mask ? mask[x] : 0, depth_);
            if (x > 0 && row[x - 1].alpha != 0 && key == lastKey_)
                bins_[lastBin_].weight += opacityWeights[row[x].alpha];
            else
                insert(key, opacityWeights[row[x].alpha]);
        }
    }
}

void ColorHistogram::insert(Color key, double weight) {
    const std::uint32_t packed = key.argb();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashOf(packed) & mask;; i = (i + 1) & mask) {
        const std::uint32_t slot = slots_[i];
        if (slot == 0) {
            bins_.push_back({key, weight});
            slots_[i] = static_cast<std::uint32_t>(bins_.size());
            lastKey_ = key;
            lastBin_ = bins_.size() - 1;
            if (bins_.size() * 2 > slots_.size()) grow();
            return;
        }
        if (bins_[slot - 1].color.argb() == packed) {
            bins_[slot - 1].weight += weight;
            lastKey_ = key;
            lastBin_ = slot - 1;
            return;
        }
    }
}

void ColorHistogram::grow() {
    std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::uint32_t b = 0; b < bins_.size(); ++b) {
        std::size_t i = hashOf(bins_[b].color.argb()) & mask;
        while (slots[i] != 0) i = (i + 1) & mask;
        slots[i] = b + 1;
    }
    slots_ = std::move(slots);
}

}  // namespace RLE
