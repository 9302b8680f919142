// Random images of every store type, written and read back: each pixel comes
// back as what its store type can hold.

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <set>

#include "WriterTestSupport.h"
#include "rle/Format.h"
#include "rle/Reader.h"

namespace {

using RLE::Color;
using namespace wtest;
namespace Format = RLE::Format;

// Rows made of runs of one kind of opacity, long enough to cross the run limits.
Pixels randomImage(std::mt19937& random, std::uint32_t width, std::uint32_t height, bool withMask) {
    // The image draws on only 24 colours and four mask values, at most 96 combinations. That fits
    // into 256 palette entries, so checkPlain can ask for exact colours when no octree is used.
    std::vector<Color> colors;
    for (int i = 0; i < 24; ++i) colors.push_back(argb(static_cast<std::uint32_t>(random()) | 0xFF000000));
    const std::uint8_t masks[] = {0, 1, 128, 255};
    Pixels pixels{width, height, {}, {}};
    const std::size_t count = std::size_t{width} * height;
    // The picture is one stream of pixels cut into rows, so a run can continue into the next row.
    // An image of no pixels skips the loop.
    while (pixels.colors.size() < count) {
        // Kind 0 is an invisible run, 1 an opaque one, 2 partly transparent with 1 to 254, and 3
        // mixes any opacities pixel by pixel.
        const std::uint32_t kind = random() % 4;
        // About one run in four may be up to 400 pixels long, more than a one-byte count can
        // express; the others have at most 8. The minimum stops the last run at the end of the
        // image.
        const std::size_t run = std::min<std::size_t>(1 + random() % (random() % 4 == 0 ? 400 : 8),
                                                      count - pixels.colors.size());
        for (std::size_t i = 0; i < run; ++i) {
            const std::uint8_t opacity = kind == 0   ? 0
                                         : kind == 1 ? 255
                                         : kind == 2 ? static_cast<std::uint8_t>(1 + random() % 254)
                                                     : static_cast<std::uint8_t>(random() % 256);
            pixels.colors.push_back(withOpacity(colors[random() % colors.size()], opacity));
            if (withMask) pixels.mask.push_back(masks[random() % 4]);
        }
    }
    return pixels;
}

struct Decoded {
    Color color;  // alpha: opacity
    std::uint8_t mask;
};

Decoded pixelAt(const RLE::Bitmap& image, std::uint32_t x, std::uint32_t y) {
    Decoded d{};
    // Relies on the read image having four bytes per pixel. Copying the bytes avoids any
    // assumption about the alignment of the row.
    std::memcpy(&d.color, image.data.get() + std::size_t{y} * image.stride + 4 * x, 4);
    d.mask = image.hasMask() ? image.maskData[y * static_cast<std::uint32_t>(image.maskStride) + x] : 0;
    return d;
}

Color through565(Color c) {
    // Packing and unpacking with the format's own functions gives the loss that 16-bit storage
    // causes; opacity passes through unchanged.
    const std::uint16_t v = Format::packRgb565(c.red, c.green, c.blue);
    return Color(c.alpha, static_cast<std::uint8_t>(Format::red565(v)),
                 static_cast<std::uint8_t>(Format::green565(v)), static_cast<std::uint8_t>(Format::blue565(v)));
}

std::uint8_t fiveBit(std::uint8_t opacity) {
    // Rounds to one of 32 levels and expands again, so only 32 different results are possible. An
    // opacity of 128, for example, goes through level 16.
    return static_cast<std::uint8_t>(Format::expand5(Format::round5(opacity)));
}

// What the store type keeps of a visible pixel's opacity, without dithering.
std::uint8_t heldOpacity(int type, std::uint8_t a) {
    switch (type) {
        case 1: case 3: return 255;
        case 6: return Format::shadowOpacity;
        // Type 7 keeps five-bit levels below 128 and gives the shadow opacity from 128 on, so 127
        // and 128 take different branches.
        case 7: return a < 128 ? fiveBit(a) : Format::shadowOpacity;
        default: return a == 255 ? 255 : fiveBit(a);
    }
}

// Every opacity a store type can reproduce at all.
bool canHold(int type, std::uint8_t a) {
    // Zero is allowed for all types, because a transparent pixel is skipped rather than stored.
    if (a == 0) return true;
    switch (type) {
        case 1: case 3: return a == 255;
        case 6: return a == Format::shadowOpacity;
        // Wider than heldOpacity, since dithering may move a pixel to a neighbouring level. Types
        // 8 and 9 may use all 32 levels, type 7 only levels 0 to 16.
        default:
            for (std::uint32_t k = 0; k < 32; ++k)
                if (a == Format::expand5(k) && (type != 7 || k <= 16)) return true;
            return false;
    }
}

struct WriteSetup {
    int type;
    bool mask;
    int depth;
    bool quantize;
    bool dither;
};

std::string nameOf(const WriteSetup& s) {
    return "type " + std::to_string(s.type) + (s.mask ? " mask" : "") + " depth " + std::to_string(s.depth) +
           (s.quantize ? " octree" : "") + (s.dither ? " dither" : "");
}

// Depth and octree vary only for types 1 and 9, which have a palette. That gives four combinations
// for each of them and one for each of the other four types, 12 in all, times mask and dither: 48
// setups.
std::vector<WriteSetup> setups() {
    std::vector<WriteSetup> out;
    for (int type : {1, 3, 6, 7, 8, 9})
        for (bool mask : {false, true})
            for (bool dither : {false, true}) {
                const bool paletted = type == 1 || type == 9;
                for (int depth : paletted ? std::vector<int>{16, 32} : std::vector<int>{32})
                    for (bool quantize : paletted ? std::vector<bool>{false, true} : std::vector<bool>{false})
                        out.push_back({type, mask, depth, quantize, dither});
            }
    return out;
}

void checkPlain(const WriteSetup& s, const Pixels& pixels, const RLE::Bitmap& image) {
    const bool paletted = s.type == 1 || s.type == 9;
    // The octree's colours are not predicted; one source colour must always give one result.
    std::map<std::uint64_t, std::uint32_t> octreeResult;
    for (std::uint32_t y = 0; y < pixels.height; ++y)
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            const std::size_t i = std::size_t{y} * pixels.width + x;
            const Color source = pixels.colors[i];
            const std::uint8_t sourceMask = pixels.mask.empty() ? 0 : pixels.mask[i];
            const Decoded got = pixelAt(image, x, y);
            SCOPED_TRACE(nameOf(s) + " at " + std::to_string(x) + "," + std::to_string(y));
            // Has to come before the opacity rules, which apply to visible pixels only. A
            // transparent pixel loses its colour and mask and reads back as zeros.
            if (source.alpha == 0) {
                EXPECT_EQ(got.color, Color());
                EXPECT_EQ(got.mask, 0);
                continue;
            }
            const std::uint8_t opacity = heldOpacity(s.type, source.alpha);
            ASSERT_EQ(got.color.alpha, opacity) << int{source.alpha};
            if (paletted && s.quantize) {
                // The key joins mask and colour but leaves opacity out: pixels that differ only in
                // opacity must still get the same octree entry.
                const std::uint64_t key = std::uint64_t{sourceMask} << 32 | (source.argb() & 0xFFFFFF);
                const std::uint32_t value = (got.color.argb() & 0xFFFFFF) | std::uint32_t{got.mask} << 24;
                // The first pixel with a given key stores its result; for later ones try_emplace
                // changes nothing and returns the stored value, so each is compared with the
                // first.
                EXPECT_EQ(octreeResult.try_emplace(key, value).first->second, value);
                continue;
            }
            Color expected = withOpacity(source, opacity);
            // Types 6 and 7 hold no colour, so visible pixels come back black with just an
            // opacity.
            if (s.type == 6 || s.type == 7) expected = Color(opacity, 0, 0, 0);
            // Applied last, to types 3 and 8 and to 16-bit palettes, whose colours are stored in
            // RGB565.
            if (s.type == 3 || s.type == 8 || (paletted && s.depth == 16)) expected = through565(expected);
            EXPECT_EQ(got.color, expected);
            EXPECT_EQ(got.mask, paletted && s.depth == 32 ? sourceMask : 0);
        }
}

void checkDithered(const WriteSetup& s, const Pixels& pixels, const RLE::Bitmap& image) {
    // Collects colour and mask of the visible pixels. Dithering can give a pixel another sample
    // than its own, so the check is for membership, not for equality with the source.
    std::set<std::uint32_t> sampled;
    for (std::size_t i = 0; i < pixels.colors.size(); ++i)
        if (pixels.colors[i].alpha != 0)
            sampled.insert((pixels.colors[i].argb() & 0xFFFFFF) |
                           std::uint32_t{pixels.mask.empty() ? std::uint8_t{0} : pixels.mask[i]} << 24);
    // Only 32-bit entries from the exact picker reproduce samples unchanged; the octree stores
    // cell centres and 16-bit entries lose low bits. In the other setups just the opacity is
    // checked.
    const bool exactColours = (s.type == 1 || s.type == 9) && !s.quantize && s.depth == 32;
    for (std::uint32_t y = 0; y < pixels.height; ++y)
        for (std::uint32_t x = 0; x < pixels.width; ++x) {
            const Decoded got = pixelAt(image, x, y);
            SCOPED_TRACE(nameOf(s) + " at " + std::to_string(x) + "," + std::to_string(y));
            ASSERT_TRUE(canHold(s.type, got.color.alpha)) << int{got.color.alpha};
            if (exactColours && got.color.alpha != 0) {
                EXPECT_TRUE(sampled.count((got.color.argb() & 0xFFFFFF) | std::uint32_t{got.mask} << 24));
            }
        }
}

TEST(RoundTrip, EveryStoreTypeKeepsWhatItCanHold) {
    // The fixed seed repeats the same images on each run. One generator serves all setups, so
    // adding a setup or a size changes the images that come after it.
    std::mt19937 random(20261222);
    // Includes images without columns or without rows, and rows of 300 and 600 pixels that are
    // wider than a one-byte count.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1, 1}, {0, 2}, {3, 0}, {300, 3}, {600, 2}, {17, 9}};
    for (const WriteSetup& s : setups())
        for (auto [width, height] : sizes) {
            const Pixels pixels = randomImage(random, width, height, s.mask);
            // Filled by position as type, dither, quantize and depth, which is not the order of
            // the fields in WriteSetup.
            const Bytes file = writeBytes(pixels, {s.type, s.dither, s.quantize, s.depth});
            std::unique_ptr<RLE::Bitmap> image;
            ASSERT_NO_THROW(image = RLE::Reader("round.rle").read(file)) << nameOf(s);
            ASSERT_EQ(image->width, width);
            ASSERT_EQ(image->height, height);
            if (width > 0 && height > 0) {
                // Depends on the store type alone: a 16-bit palette also yields a mask, filled
                // with zeros, and a source mask is lost in the other types. Images without pixels
                // are exempt.
                ASSERT_EQ(image->hasMask(), s.type == 1 || s.type == 9);
            }
            if (s.dither)
                checkDithered(s, pixels, *image);
            else
                checkPlain(s, pixels, *image);
        }
}

}  // namespace
