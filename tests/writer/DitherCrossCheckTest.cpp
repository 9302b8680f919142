// The writer's rows checked against a plain encoder written here straight
// from the rules: a switch per pixel, shares computed one by one, every pixel
// looked up in the quantizer. Random images with dithering exercise what the
// small examples cannot: shares that cross run limits, flag changes and
// transparency, clamping, and the next row.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>

#include "WriterTestSupport.h"
#include "quantize/ColorPicker.h"
#include "quantize/Octree.h"
#include "rle/Format.h"

namespace {

using RLE::Color;
using namespace wtest;
namespace Format = RLE::Format;

// Encodes with two row buffers: the current row, and the next one, which collects shares while the
// current row is written. Opacity lives in separate arrays, which frees the alpha member of the
// buffered colours to hold the mask value. The quantizer uses alpha in the same way.
class PlainEncoder {
public:
    // The pixels are kept by reference and must outlive the encoder. Types other than 1 and 9
    // leave the quantizer null, as they look up no palette index.
    PlainEncoder(const Pixels& pixels, int type, bool dither, bool quantize)
        : p(pixels), type(type), dither(dither), exact(!quantize) {
        if (type == 1 || type == 9) buildPalette(quantize);
    }

    std::vector<Bytes> rows() {
        const std::uint32_t w = p.width;
        // The extra entry at index w takes the shares that the last pixel sends to its right, so
        // spreading needs no check there. It does not reach the output.
        rowColors.assign(w + 1, Color());
        nextColors.assign(w + 1, Color());
        rowAlpha.assign(w + 1, 0);
        nextAlpha.assign(w + 1, 0);
        std::vector<Bytes> out;
        if (p.height > 0) load(0);
        for (std::uint32_t y = 0; y < p.height; ++y) {
            // The next row, with the shares it has received, must become the current one before
            // load overwrites it. After the last row is copied nothing more is loaded, and shares
            // sent downwards are left unused.
            std::copy_n(nextColors.begin(), w, rowColors.begin());
            std::copy_n(nextAlpha.begin(), w, rowAlpha.begin());
            if (y + 1 < p.height) load(y + 1);
            out.push_back(encodeRow());
        }
        return out;
    }

private:
    void buildPalette(bool quantize) {
        if (quantize)
            quantizer = std::make_unique<RLE::Octree>(!p.mask.empty());
        else
            quantizer = std::make_unique<RLE::ColorPicker>();
        // The palette is made from the source pixels before any diffusion, and transparent ones
        // are left out. Diffusion can therefore produce colours that the quantizer was not given.
        for (std::size_t i = 0; i < p.colors.size(); ++i)
            if (p.colors[i].alpha != 0)
                quantizer->addColor(maskAt(i), p.colors[i].red, p.colors[i].green, p.colors[i].blue);
        quantizer->buildPalette();
    }

    std::uint8_t maskAt(std::size_t i) const { return p.mask.empty() ? 0 : p.mask[i]; }

    void load(std::uint32_t y) {
        for (std::uint32_t x = 0; x < p.width; ++x) {
            const std::size_t i = std::size_t{y} * p.width + x;
            Color c = p.colors[i];
            nextAlpha[x] = c.alpha;
            // The opacity has just been saved in nextAlpha, so the mask value can take its place.
            c.alpha = maskAt(i);
            nextColors[x] = c;
        }
    }

    Bytes encodeRow() {
        // Opacities below the threshold are flagged and get a byte of their own; a threshold of 0
        // flags nothing. With flags, the top bit of the count is taken, which leaves runs of at
        // most 127 pixels instead of 255.
        const int threshold = type == 7 ? 128 : type == 8 || type == 9 ? 255 : 0;
        const std::uint32_t largest = type == 7 || type == 8 || type == 9 ? 127 : 255;
        Bytes out;
        std::uint32_t x = 0;
        while (x < p.width) {
            // Each round starts with a count of transparent pixels, even if it is 0. A row of 300
            // transparent pixels becomes 255, 0, 45: the full count, an empty visible run, and the
            // rest, after which the row ends without a visible count.
            std::uint32_t t = 0;
            while (x < p.width && t < 255 && rowAlpha[x] == 0) ++x, ++t;
            out.push_back(static_cast<std::uint8_t>(t));
            if (x == p.width) break;
            const std::size_t count = out.size();
            // A placeholder, filled in after the run: how long the run gets is not known yet,
            // because each pixel written may change the opacity of the one after it.
            out.push_back(0);
            if (rowAlpha[x] == 0) continue;
            const bool flagged = rowAlpha[x] < threshold;
            std::uint32_t n = 0;
            // The conditions are tested again after each pixel, on opacities that already include
            // its share. Diffusion can thus end a run, lengthen it or change the flag of the next
            // pixel.
            do {
                writePixel(out, x, flagged);
                ++x;
                ++n;
            } while (x < p.width && n < largest && rowAlpha[x] != 0 && (rowAlpha[x] < threshold) == flagged);
            // Three flagged pixels give 131, three unflagged ones 3.
            out[count] = static_cast<std::uint8_t>(n + (flagged ? 128 : 0));
        }
        return out;
    }

    std::uint32_t indexOf(Color c) const {
        try {
            return quantizer->getPaletteIndex(c.alpha, c.red, c.green, c.blue);
        } catch (const std::runtime_error&) {
            // The octree is expected to find an entry for any colour, so its error is passed on;
            // with the exact picker, an unsampled colour falls through to the search below.
            if (!exact) throw;
        }
        const Color* palette = quantizer->getPalette();
        std::uint32_t best = 0;
        // Larger than any possible distance, which is at most 4 * 255 * 255 = 260100, so the first
        // entry is always taken.
        int bestDistance = 1 << 30;
        for (std::uint32_t i = 0; i < quantizer->getPaletteSize(); ++i) {
            const int da = c.alpha - palette[i].alpha, dr = c.red - palette[i].red;
            const int dg = c.green - palette[i].green, db = c.blue - palette[i].blue;
            const int distance = da * da + dr * dr + dg * dg + db * db;
            // The strict comparison keeps the lowest index among equally near entries. The mask
            // difference counts as much as a colour channel.
            if (distance < bestDistance) best = i, bestDistance = distance;
        }
        return best;
    }

    void put565(Bytes& out, Color c) {
        const std::uint16_t v = Format::packRgb565(c.red, c.green, c.blue);
        // The low byte goes first.
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    }

    void writePixel(Bytes& out, std::uint32_t x, bool flagged) {
        const Color c = rowColors[x];
        const int a = rowAlpha[x];
        // Starting from the pixel's own colour makes the colour error zero unless a case below
        // sets what the file shows instead.
        Color shown = c;  // the colour the file reproduces, where colour is stored
        int shownAlpha = 255;
        bool colourDiffused = true, maskDiffused = false;
        switch (type) {
            case 1:
            case 9: {
                if (flagged) {
                    out.push_back(static_cast<std::uint8_t>(Format::round5(a)));
                    shownAlpha = static_cast<int>(Format::expand5(Format::round5(a)));
                }
                // The opacity byte, if there is one, comes before the index.
                const std::uint32_t index = indexOf(c);
                out.push_back(static_cast<std::uint8_t>(index));
                shown = quantizer->getPalette()[index];
                // A palette entry's alpha is a mask value and may differ from the pixel's, so this
                // error is spread too. The other types store no mask.
                maskDiffused = true;
                break;
            }
            case 3:
            case 8: {
                if (flagged) {
                    out.push_back(static_cast<std::uint8_t>(Format::round5(a)));
                    shownAlpha = static_cast<int>(Format::expand5(Format::round5(a)));
                }
                put565(out, c);
                const std::uint16_t v = Format::packRgb565(c.red, c.green, c.blue);
                shown = Color(c.alpha, static_cast<std::uint8_t>(Format::red565(v)),
                              static_cast<std::uint8_t>(Format::green565(v)),
                              static_cast<std::uint8_t>(Format::blue565(v)));
                break;
            }
            default:  // 6 and 7: shadows
                colourDiffused = false;
                // An unflagged shadow pixel counts as opacity 132. In type 6 a pixel of opacity 20
                // thus has an error of -112 and sends -49 to its right; an equal neighbour is
                // clamped to 0 and disappears.
                shownAlpha = 132;
                if (flagged) {
                    const std::uint32_t s = Format::opacityToShadow(a);
                    out.push_back(static_cast<std::uint8_t>(s));
                    shownAlpha = static_cast<int>(Format::shadowToOpacity(s));
                }
        }
        // Without dithering the buffers stay as loaded, so each pixel is encoded by its own values
        // alone.
        if (!dither) return;
        const int eb = c.blue - shown.blue, eg = c.green - shown.green, er = c.red - shown.red;
        const int em = c.alpha - shown.alpha, ea = a - shownAlpha;
        const auto spread = [&](Color& entry, std::uint8_t& opacity, int weight) {
            const auto add = [weight](std::uint8_t& target, int e) {
                // Division truncates towards zero, so adding or subtracting 8 first rounds halves
                // away from zero: with weight 1, an error of 8 gives 1, 7 gives 0 and -8 gives -1.
                const int share = (e * weight + (e > 0 ? 8 : -8)) / 16;
                target = static_cast<std::uint8_t>(std::clamp(target + share, 0, 255));
            };
            if (colourDiffused) {
                add(entry.blue, eb);
                add(entry.green, eg);
                add(entry.red, er);
            }
            if (maskDiffused) add(entry.alpha, em);
            // Opacity error is spread for every type, even where colour is not stored.
            add(opacity, ea);
        };
        // The weights 7, 3, 5 and 1 are sixteenths and add up to the whole error. Only the left
        // neighbour needs a check, as the spare entry covers the right edge.
        spread(rowColors[x + 1], rowAlpha[x + 1], 7);
        if (x > 0) spread(nextColors[x - 1], nextAlpha[x - 1], 3);
        spread(nextColors[x], nextAlpha[x], 5);
        spread(nextColors[x + 1], nextAlpha[x + 1], 1);
    }

    const Pixels& p;
    int type;
    bool dither;
    bool exact;
    std::unique_ptr<RLE::Quantizer> quantizer;
    std::vector<Color> rowColors, nextColors;
    std::vector<std::uint8_t> rowAlpha, nextAlpha;
};

// Opaque areas with soft edges, half-transparent stretches and long gaps.
Pixels randomImage(std::mt19937& random, std::uint32_t width, std::uint32_t height, bool withMask) {
    Pixels pixels{width, height, {}, {}};
    const std::size_t count = std::size_t{width} * height;
    while (pixels.colors.size() < count) {
        // Kind 0 is a transparent gap, up to 300 pixels long and so able to pass the count limit
        // of 255; 1 is opaque, 2 nearly opaque from 250 to 255, and 3 and 4 take any opacity.
        const std::uint32_t kind = random() % 5;
        const std::size_t run =
            std::min<std::size_t>(1 + random() % (kind == 0 ? 300 : 40), count - pixels.colors.size());
        const Color base = argb(static_cast<std::uint32_t>(random()));
        for (std::size_t i = 0; i < run; ++i) {
            const auto opacity = static_cast<std::uint8_t>(kind == 0   ? 0
                                                           : kind == 1 ? 255
                                                           : kind == 2 ? 250 + random() % 6
                                                                       : random() % 256);
            Color c = withOpacity(base, opacity);
            // Red varies by 0 to 8 within a stretch and wraps past 255, so neighbouring pixels
            // differ slightly and leave different errors.
            c.red = static_cast<std::uint8_t>(c.red + random() % 9);
            pixels.colors.push_back(c);
            if (withMask) pixels.mask.push_back(static_cast<std::uint8_t>(random() % 3 == 0 ? 255 : random() % 4));
        }
    }
    return pixels;
}

struct CheckSetup {
    int type;
    bool quantize;
    bool withMask;
    bool dither;
};

std::vector<CheckSetup> setups() {
    std::vector<CheckSetup> out;
    // The quantizer matters only to types 1 and 9, so the others skip its second setting: 16
    // setups for those two and 16 for the other four.
    for (int type : {1, 3, 6, 7, 8, 9})
        for (bool quantize : {false, true})
            for (bool withMask : {false, true})
                for (bool dither : {false, true})
                    if (!quantize || type == 1 || type == 9) out.push_back({type, quantize, withMask, dither});
    return out;
}

TEST(DitherCrossCheck, RowsMatchAPlainEncoder) {
    // One generator with a fixed seed serves all the cases in turn, so every run checks the same
    // images, while adding or reordering cases changes the later ones.
    std::mt19937 random(4);
    // Width 1 has no neighbour on either side, 130 goes past the limit of 127 and 300 past 255.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 3}, {2, 2}, {130, 4}, {300, 3}, {41, 17}};
    for (const CheckSetup& s : setups())
        for (auto [width, height] : sizes) {
            Pixels pixels = randomImage(random, width, height, s.withMask);
            // The exact picker takes at most 256 colours: keep only a few.
            if ((s.type == 1 || s.type == 9) && !s.quantize)
                for (Color& c : pixels.colors) c = withOpacity(argb((c.argb() & 0x030303) * 60), c.alpha);
            SCOPED_TRACE("type " + std::to_string(s.type) + (s.quantize ? " octree" : "") +
                         (s.withMask ? " mask" : "") + (s.dither ? " dither " : " ") + std::to_string(width) +
                         "x" + std::to_string(height));
            const Bytes file = writeBytes(pixels, {s.type, s.dither, s.quantize, 32});
            const std::vector<Bytes> expected = PlainEncoder(pixels, s.type, s.dither, s.quantize).rows();
            // The assertion stops at the first differing row, since later rows would inherit its
            // errors through diffusion.
            for (std::uint32_t y = 0; y < height; ++y) ASSERT_EQ(rowBytes(file, y), expected[y]) << "row " << y;
        }
}

}  // namespace
