#include "quantize/ColorHistogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "image/Channels.h"

namespace RLE {

namespace {

constexpr std::array<double, 256> opacityWeights = [] {
    std::array<double, 256> w{};
    for (int a = 0; a < 256; ++a) w[a] = (a / 255.0) * (a / 255.0);
    return w;
}();

constexpr std::uint32_t hashOf(std::uint32_t key) { return (key * 0x9E3779B1u) ^ (key >> 15); }

// The cube of 4 a side of a pair: its team value and the channels' top six bits.
constexpr std::uint32_t cubeOf(std::uint32_t pair) { return pair & 0xFFFCFCFCu; }

// Channel k (0 red, 1 green, 2 blue) of a pair.
constexpr double channelOf(std::uint32_t pair, int k) { return static_cast<double>(pair >> (16 - 8 * k) & 0xFF); }

std::uint8_t rounded(double v) { return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

ColorHistogram::ColorHistogram(int paletteDepth) : depth_(paletteDepth), slots_(1024, Slot{}) {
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
            const std::uint32_t pair = keyOf(row[x], mask ? mask[x] : 0, depth_).argb();
            // Runs of one colour are common: they add to the slot of the run's first pixel.
            if (x == 0 || row[x - 1].alpha == 0 || pair != lastPair_) {
                lastSlot_ = slotOf(pair);
                lastPair_ = pair;
            }
            Slot& slot = slots_[lastSlot_];
            const double weight = opacityWeights[row[x].alpha];
            slot.weight += weight;
            if (gathered_)
                for (int k = 0; k < 3; ++k) slot.sum[k] += weight * channelOf(pair, k);
        }
    }
}

std::vector<ColorHistogram::Bin> ColorHistogram::bins() const {
    std::vector<Bin> bins(count_);
    for (const Slot& slot : slots_) {
        if (slot.order == 0) continue;
        const auto mean = [&slot](int k) { return rounded(slot.sum[k] / slot.weight); };
        const Color color = gathered_ ? Color(static_cast<std::uint8_t>(slot.key >> 24), mean(0), mean(1), mean(2))
                                      : Color(slot.key);
        bins[slot.order - 1] = {color, slot.weight};
    }
    return bins;
}

std::size_t ColorHistogram::slotOf(std::uint32_t pair) {
    const std::uint32_t key = gathered_ ? cubeOf(pair) : pair;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.order != 0) {
            if (slot.key == key) return i;
            continue;
        }
        if (!gathered_ && count_ == exactColors) {
            gather();
            return slotOf(pair);
        }
        slot = {key, ++count_, 0, {0, 0, 0}};
        if (std::size_t{count_} * 2 <= slots_.size()) return i;
        grow();
        return slotOf(pair);
    }
}

void ColorHistogram::gather() {
    const std::vector<Slot> exact = std::move(slots_);
    std::vector<const Slot*> byOrder(count_);
    for (const Slot& slot : exact)
        if (slot.order != 0) byOrder[slot.order - 1] = &slot;
    slots_.assign(1024, Slot{});
    count_ = 0;
    gathered_ = true;
    for (const Slot* pair : byOrder) {
        Slot& cube = slots_[slotOf(pair->key)];
        cube.weight += pair->weight;
        for (int k = 0; k < 3; ++k) cube.sum[k] += pair->weight * channelOf(pair->key, k);
    }
}

void ColorHistogram::grow() {
    std::vector<Slot> slots(slots_.size() * 2, Slot{});
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : slots_) {
        if (slot.order == 0) continue;
        std::size_t i = hashOf(slot.key) & mask;
        while (slots[i].order != 0) i = (i + 1) & mask;
        slots[i] = slot;
    }
    slots_ = std::move(slots);
}

}  // namespace RLE
