/*
 * Shrinks an image by averaging boxes of source pixels. Each output row maps to a range of source
 * rows, a few of which are decoded in turn into one reused buffer and added to one Sum per output
 * column; the sums are then written out and cleared for the next row. The size is probed first, so
 * the width limit is checked before any buffer is allocated.
 */
#include "Thumbnail.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "api/Vantrel.h"

namespace cli {

namespace {

// Source rows decoded for each thumbnail row, at most.
constexpr std::uint32_t rowsPerRow = 4;

std::uint32_t scaled(std::uint32_t side, std::uint32_t longest, std::uint32_t maxSide) {
    // Rounds to nearest, in 64 bits because the product can exceed 32. A 1000x3 image at maxSide
    // 100 gets height 800 / 1000 = 0, which the clamp raises to 1. longest must not be zero.
    const std::uint64_t n = (std::uint64_t{side} * maxSide + longest / 2) / longest;
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(n, 1, maxSide));
}

// The source range [first, last) that output position i of n covers.
std::pair<std::uint32_t, std::uint32_t> span(std::uint32_t i, std::uint32_t n, std::uint32_t size) {
    // Each range starts where the previous one ends, so no source pixel is skipped: size 10 over n
    // = 4 gives [0,2), [2,5), [5,7), [7,10).
    const auto first = static_cast<std::uint32_t>(std::uint64_t{i} * size / n);
    const auto last = static_cast<std::uint32_t>(std::uint64_t{i + 1} * size / n);
    return {first, std::max(last, first + 1)};
}

// Opacity-weighted sums of the pixels one output pixel covers.
struct Sum {
    std::array<std::uint64_t, 3> colour{};
    std::uint64_t alpha = 0;
    std::uint64_t count = 0;

    void add(const std::uint8_t* p) {
        for (std::size_t c = 0; c < 3; ++c) colour[c] += std::uint64_t{p[c]} * p[3];
        alpha += p[3];
        ++count;
    }
    void put(std::uint8_t* to) const {
        // Dividing by the summed opacity undoes the weighting in add(). One opaque red pixel and
        // one transparent pixel give red 255 at opacity 128, not a darker red. With no opacity at
        // all the colour is 0, which avoids dividing by zero.
        for (std::size_t c = 0; c < 3; ++c)
            to[c] = alpha == 0 ? 0 : static_cast<std::uint8_t>((colour[c] + alpha / 2) / alpha);
        to[3] = static_cast<std::uint8_t>((alpha + count / 2) / count);
    }
};

// The rows decoded for the source range [first, last): all of them, or
// rowsPerRow spread evenly over it.
std::vector<std::uint32_t> rowsOf(std::uint32_t first, std::uint32_t last) {
    const std::uint32_t n = std::min(last - first, rowsPerRow);
    std::vector<std::uint32_t> rows;
    // n never exceeds the range's length, so the rows are distinct and ascending: [20,30) gives
    // 20, 22, 25, 27.
    for (std::uint32_t j = 0; j < n; ++j)
        rows.push_back(first + static_cast<std::uint32_t>(std::uint64_t{j} * (last - first) / n));
    return rows;
}

}  // namespace

PngImage thumbnailOf(const std::string& name, std::span<const std::uint8_t> bytes, std::uint32_t maxSide) {
    if (maxSide == 0) throw std::logic_error("thumbnailOf takes a positive side");
    const Corvisk::RLEInfo info = Corvisk::Vantrel::ProbeRLE(name, bytes);
    const std::uint32_t width = info.Width, height = info.Height;
    if (width > thumbnailMaxWidth)
        throw std::runtime_error("the image is " + std::to_string(width) + "x" + std::to_string(height) +
                                 ", wider than the " + std::to_string(thumbnailMaxWidth) +
                                 " pixels a thumbnail is made of");
    const std::uint32_t longest = std::max(width, height);
    PngImage out;
    out.layout = PngImage::Layout::Rgba;
    // An image with an empty side counts as whole, so that side stays 0 instead of being raised to
    // 1 by scaled().
    const bool whole = longest <= maxSide || width == 0 || height == 0;
    out.width = whole ? width : scaled(width, longest, maxSide);
    out.height = whole ? height : scaled(height, longest, maxSide);
    out.pixels.resize(std::size_t{out.width} * out.height * 4);
    std::vector<std::uint8_t> row(std::size_t{width} * 4);
    std::vector<Sum> sums(out.width);
    for (std::uint32_t y = 0; y < out.height; ++y) {
        std::fill(sums.begin(), sums.end(), Sum{});
        const auto [y0, y1] = span(y, out.height, height);
        for (const std::uint32_t source : rowsOf(y0, y1)) {
            Corvisk::Vantrel::DecodeRLERows(name, bytes, std::span(&source, 1), Corvisk::RLEPixelLayout::Rgba8,
                                            row.data(), row.size(), nullptr, 0);
            for (std::uint32_t x = 0; x < out.width; ++x) {
                const auto [x0, x1] = span(x, out.width, width);
                for (std::uint32_t from = x0; from < x1; ++from) sums[x].add(&row[std::size_t{from} * 4]);
            }
        }
        for (std::uint32_t x = 0; x < out.width; ++x) sums[x].put(&out.pixels[(std::size_t{y} * out.width + x) * 4]);
    }
    return out;
}

}  // namespace cli
