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

ColorHistogram::ColorHistogram(int paletteDepth) : depth_(paletteDepth), slots_(1024, Slot{0, 0, 0}) {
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
            // Runs of one colour are common: they add to the slot of the run's first pixel.
            const std::uint32_t key = keyOf(row[x], mask ? mask[x] : 0, depth_).argb();
            if (x > 0 && row[x - 1].alpha != 0 && key == lastKey_)
                slots_[lastSlot_].weight += opacityWeights[row[x].alpha];
            else
                insert(key, opacityWeights[row[x].alpha]);
        }
    }
}

std::vector<ColorHistogram::Bin> ColorHistogram::bins() const {
    std::vector<Bin> bins(count_);
    for (const Slot& slot : slots_)
        if (slot.order != 0) bins[slot.order - 1] = {Color(slot.key), slot.weight};
    return bins;
}

void ColorHistogram::insert(std::uint32_t key, double weight) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.order == 0) {
            slot = {key, ++count_, weight};
            lastKey_ = key;
            lastSlot_ = i;
            if (std::size_t{count_} * 2 > slots_.size()) grow();
            return;
        }
        if (slot.key == key) {
            slot.weight += weight;
            lastKey_ = key;
            lastSlot_ = i;
            return;
        }
    }
}

void ColorHistogram::grow() {
    std::vector<Slot> slots(slots_.size() * 2, Slot{0, 0, 0});
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : slots_) {
        if (slot.order == 0) continue;
        std::size_t i = hashOf(slot.key) & mask;
        while (slots[i].order != 0) i = (i + 1) & mask;
        slots[i] = slot;
        if (slot.key == lastKey_) lastSlot_ = i;
    }
    slots_ = std::move(slots);
}

}  // namespace RLE
