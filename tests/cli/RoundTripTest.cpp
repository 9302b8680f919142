// Decoding what the tool encoded gives back the pixels and the mask for every
// store type, as long as the picture only holds values the type can store.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "rle/Format.h"
#include "support/TempDir.h"

namespace {

using RLE::Format::expand5;
using RLE::Format::expand6;

// One pixel of the sprite together with its value in the separate grey mask picture.
struct Pixel {
    std::uint8_t r, g, b, a, mask;
};

// A little deterministic noise, so every case sees many different values.
struct Noise {
    // The multiplication wraps at 32 bits, as unsigned arithmetic does. The low 8 bits are dropped
    // because in such a generator they repeat after short periods. below must not be 0.
    std::uint32_t state;
    std::uint32_t next(std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    }
};

// Makes the pixel at a position from noise; every third pixel is transparent.
using PixelMaker = std::function<Pixel(Noise&)>;

// Braces evaluate their values from left to right, so the noise is drawn in a fixed order and the
// picture is the same on every run.
Pixel anyColour(Noise& n, std::uint8_t alpha, bool withMask) {
    return {static_cast<std::uint8_t>(n.next(256)), static_cast<std::uint8_t>(n.next(256)),
            static_cast<std::uint8_t>(n.next(256)), alpha,
            static_cast<std::uint8_t>(withMask ? n.next(256) : 0)};
}

// Draws 5, 6 and 5 bit values and expands them, so that storing them in 16 bits loses nothing.
Pixel rgb565(Noise& n, std::uint8_t alpha) {
    return {static_cast<std::uint8_t>(expand5(n.next(32))),
            static_cast<std::uint8_t>(expand6(n.next(64))),
            static_cast<std::uint8_t>(expand5(n.next(32))), alpha, 0};
}

// Gives the levels 1 to 30, leaving out both ends of the 5-bit range, 0 and 31.
std::uint8_t opacity5(Noise& n) { return static_cast<std::uint8_t>(expand5(1 + n.next(30))); }

// The second option must be the type number, because the test looks for it in the description of
// the decoded PNG. mask says whether a mask is written beside the sprite and expected back.
struct Case {
    const char* name;
    std::vector<std::string> options;
    bool mask;
    PixelMaker make;
};

const Case cases[] = {
    {"type9_palette32",
     {"--type", "9"},
     true,
     [](Noise& n) { return anyColour(n, n.next(2) ? 255 : opacity5(n), true); }},
    {"type1_palette32", {"--type", "1"}, true, [](Noise& n) { return anyColour(n, 255, true); }},
    {"type3", {"--type", "3"}, false, [](Noise& n) { return rgb565(n, 255); }},
    {"type8",
     {"--type", "8"},
     false,
     [](Noise& n) { return rgb565(n, n.next(2) ? 255 : opacity5(n)); }},
    {"type6",
     {"--type", "6"},
     false,
     [](Noise&) {
         return Pixel{0, 0, 0, 132, 0};
     }},
    {"type7",
     {"--type", "7"},
     false,
     [](Noise& n) {
         // Flagged shadows below 128 keep their 5-bit opacity; the unflagged one is 132.
         return Pixel{
             0, 0, 0,
             n.next(2) ? std::uint8_t{132} : static_cast<std::uint8_t>(expand5(1 + n.next(15))), 0};
     }},
};

// GoogleTest finds this by the type's namespace and prints the case's name instead of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public testing::TestWithParam<Case> {};

TEST_P(RoundTrip, DecodeGivesBackWhatWasEncoded) {
    const Case& c = GetParam();
    // These 222 pixels can hold at most 222 different colours, so the palette types need no
    // quantizing.
    const std::uint32_t width = 37, height = 6;
    Noise noise{width * 7 + height};
    std::vector<std::uint8_t> rgba, mask;
    for (std::uint32_t i = 0; i < width * height; ++i) {
        // About a third of the pixels are transparent. Their colour and mask are zero too, since
        // the comparison below covers every byte.
        const Pixel p = noise.next(3) == 0 ? Pixel{0, 0, 0, 0, 0} : c.make(noise);
        rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
        mask.push_back(p.mask);
    }
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "sprite.png", vtest::rgbaImage(width, height, rgba));
    if (c.mask)
        vtest::writePngFile(dir.path() / "sprite.mask.png", vtest::greyImage(width, height, mask));

    // The mask is not named on the command line: the tool has to find sprite.mask.png beside the
    // sprite, and its messages must mention it.
    std::vector<std::string> encode = {"encode", "-v", "sprite.png"};
    encode.insert(encode.end(), c.options.begin(), c.options.end());
    const auto encoded = vtest::runTool(encode, dir.path());
    ASSERT_EQ(encoded.status, 0) << encoded.err;
    if (c.mask) {
        EXPECT_NE(encoded.err.find("sprite.mask.png"), std::string::npos) << encoded.err;
    }

    // Decoding into another directory keeps the input's mask from being taken for a decoded one.
    const auto decoded =
        vtest::runTool({"decode", "sprite.rle", "-o", "back/sprite.png"}, dir.path());
    ASSERT_EQ(decoded.status, 0) << decoded.err;
    const auto back = vtest::readPngFile(dir.path() / "back/sprite.png");
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    EXPECT_EQ(back.pixels, rgba);
    EXPECT_EQ(back.description.rfind("type " + c.options[1], 0), 0u) << back.description;
    const bool maskWritten = std::filesystem::exists(dir.path() / "back/sprite.mask.png");
    // A type without a mask must not produce a mask file either.
    EXPECT_EQ(maskWritten, c.mask);
    if (maskWritten) {
        EXPECT_EQ(vtest::readMaskFile(dir.path() / "back/sprite.mask.png").pixels, mask);
    }
}

INSTANTIATE_TEST_SUITE_P(StoreTypes, RoundTrip, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<Case>& info) {
                             // GoogleTest allows only letters, digits and underscores here, and
                             // each name must be unique.
                             return std::string(info.param.name);
                         });

}  // namespace
