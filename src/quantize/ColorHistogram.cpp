#include "quantize/ColorHistogram.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "image/Channels.h"
#include "quantize/LocalContrast.h"

namespace RLE {

namespace {

// Squared opacity by alpha byte, computed at compile time: 51 gives 0.2 * 0.2 = 0.04.
constexpr std::array<double, 256> opacityWeights = [] {
    std::array<double, 256> w{};
    for (int a = 0; a < 256; ++a) w[a] = (a / 255.0) * (a / 255.0);
    return w;
}();

// The extra weight of a pixel on a flat area, 1 + flatBoost / (1 + (c /
// flatContrast)^2) for local contrast c: flat and slowly changing areas get
// entries close together, so neither their banding nor the grain of error
// diffusion between neighbouring entries shows there. Up to 9 times the
// weight costs busy areas about 0.1 dB and halves the grain on flat ones.
constexpr double flatBoost = 8;
constexpr int flatContrast = 4;
constexpr std::array<double, 511> flatWeights = [] {
    std::array<double, 511> w{};
    for (std::size_t c = 0; c < w.size(); ++c) {
        const double t = static_cast<double>(c) / flatContrast;
        w[c] = 1 + flatBoost / (1 + t * t);
    }
    return w;
}();

constexpr std::uint32_t hashOf(std::uint32_t key) { return (key * 0x9E3779B1u) ^ (key >> 15); }

// The cube of 2^bits a side of a pair: its team value and the channels' top bits.
constexpr std::uint32_t cubeOf(std::uint32_t pair, int bits) {
    const std::uint32_t top = (0xFFu << bits) & 0xFFu;
    return pair & (0xFF000000u | top << 16 | top << 8 | top);
}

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
    std::vector<std::uint16_t> contrasts(image.width);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const Color* row = image.row(y);
        rowContrasts(row, rowAbove(image, y), image.width, contrasts.data());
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
            const double weight =
                opacityWeights[row[x].alpha] * flatWeights[contrasts[x]];
            slot.weight += weight;
            if (gathered())
                for (int k = 0; k < 3; ++k) slot.sum[k] += weight * channelOf(pair, k);
        }
    }
}

std::vector<ColorHistogram::Bin> ColorHistogram::bins() const {
    std::vector<Bin> bins(count_);
    for (const Slot& slot : slots_) {
        if (slot.order == 0) continue;
        const auto mean = [&slot](int k) { return rounded(slot.sum[k] / slot.weight); };
        const Color color = gathered() ? Color(static_cast<std::uint8_t>(slot.key >> 24), mean(0), mean(1), mean(2))
                                      : Color(slot.key);
        bins[slot.order - 1] = {color, slot.weight};
    }
    return bins;
}

std::size_t ColorHistogram::slotOf(std::uint32_t pair) {
    const std::uint32_t key = cubeOf(pair, cubeBits_);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hashOf(key) & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.order != 0) {
            if (slot.key == key) return i;
            continue;
        }
        if ((cubeBits_ == 0 && count_ == exactColors) || (cubeBits_ == 1 && count_ == smallCubes)) {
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
    const std::vector<Slot> old = std::move(slots_);
    std::vector<const Slot*> byOrder(count_);
    for (const Slot& slot : old)
        if (slot.order != 0) byOrder[slot.order - 1] = &slot;
    const bool fromPairs = cubeBits_ == 0;  // whose slots keep no sums
    slots_.assign(old.size(), Slot{});  // as large as for the pairs, which outnumber their cubes
    count_ = 0;
    ++cubeBits_;
    for (const Slot* slot : byOrder) {
        Slot& cube = slots_[slotOf(slot->key)];
        cube.weight += slot->weight;
        for (int k = 0; k < 3; ++k) cube.sum[k] += fromPairs ? slot->weight * channelOf(slot->key, k) : slot->sum[k];
    }
}

void ColorHistogram::grow() {
    std::vector<Slot> slots(slots_.size() * 2, Slot{});
    const std::size_t mask = slots.size() - 1;
    for (const Slot& slot : slots_) {
        if (slot.order == 0) continue;
        // Keys are distinct, so the first free slot will do without comparing.
        std::size_t i = hashOf(slot.key) & mask;
        while (slots[i].order != 0) i = (i + 1) & mask;
        slots[i] = slot;
    }
    slots_ = std::move(slots);
}

}  // namespace RLE
