// PixelPlanes::showAs: the colour and opacity the quantizer sees for a pixel
// that goes to a store type with 5-bit or no opacity.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "quantize/LocalContrast.h"
#include "quantize/PixelPlanes.h"
#include "rle/Format.h"

namespace {

using RLE::Color;

struct ShownCase {
    const char* name;
    std::uint32_t type;
    Color pixel;
    Color shown;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class ShownColour : public testing::TestWithParam<ShownCase> {};

TEST_P(ShownColour, MakesUpForTheOpacityTheFileShows) {
    const ShownCase& c = GetParam();
    const RLE::Format::StoreType& type = *RLE::Format::findStoreType(c.type);
    RLE::PixelPlanes::ShownOpacities shown;
    for (std::uint32_t a = 0; a < 256; ++a) shown[a] = static_cast<std::uint8_t>(RLE::Format::shownOpacity(type, a));
    RLE::ImageView view;
    view.width = 1;
    view.height = 1;
    view.pixels = reinterpret_cast<const std::uint8_t*>(&c.pixel);
    view.stride = 4;
    RLE::PixelPlanes planes(view);
    planes.showAs(shown);
    EXPECT_EQ(planes.view().pixels[0], c.shown);
}

// Colour c at opacity a shown at s becomes (c a + 128 (s - a)) / s, rounded
// and clamped; opacities the type keeps leave the pixel as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShownColour,
    testing::Values(ShownCase{"Type9Opaque", 9, Color(255, 10, 200, 30), Color(255, 10, 200, 30)},
                    ShownCase{"Type9HeldOpacity", 9, Color(132, 10, 200, 30), Color(132, 10, 200, 30)},
                    ShownCase{"Type9RoundedDown", 9, Color(12, 200, 0, 128), Color(8, 236, 0, 128)},
                    ShownCase{"Type9RoundedUp", 9, Color(13, 255, 0, 128), Color(16, 231, 24, 128)},
                    ShownCase{"Type9TooFaintToShow", 9, Color(4, 255, 255, 255), Color(0, 0, 0, 0)},
                    ShownCase{"Type9Transparent", 9, Color(0, 255, 255, 255), Color(0, 255, 255, 255)},
                    ShownCase{"Type1Opaque", 1, Color(255, 10, 200, 30), Color(255, 10, 200, 30)},
                    ShownCase{"Type1SoftShownOpaque", 1, Color(51, 0, 255, 128), Color(255, 102, 153, 128)}),
    [](const testing::TestParamInfo<ShownCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The local contrast of a row, as the histogram and the remapper take it four
// pixels at a time, is each pixel's own: rows of every length up to 11, with
// transparent pixels and large and small changes.
TEST(LocalContrast, OfARowIsEachPixelsOwn) {
    std::uint32_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    for (std::uint32_t width = 1; width <= 11; ++width) {
        std::vector<RLE::Color> above, row;
        for (std::uint32_t x = 0; x < width; ++x) {
            above.push_back(RLE::Color(next() % 3 == 0 ? 0 : 255, next(), next(), next()));
            row.push_back(RLE::Color(next() % 4 == 0 ? 0 : 200, next(), next(), next()));
        }
        for (const std::vector<RLE::Color>* up : {&above, &row}) {
            std::vector<std::uint16_t> contrasts(width);
            RLE::rowContrasts(row.data(), up->data(), width, contrasts.data());
            for (std::uint32_t x = 0; x < width; ++x)
                EXPECT_EQ(contrasts[x], RLE::localContrast(row.data(), up->data(), x)) << width << " " << x;
        }
    }
    // One neighbour 200 away in green: 200; the edge and a transparent neighbour count as none.
    const std::vector<RLE::Color> up{RLE::Color(255, 0, 0, 0), RLE::Color(0, 0, 250, 0)};
    const std::vector<RLE::Color> row{RLE::Color(255, 0, 200, 0), RLE::Color(255, 0, 0, 0)};
    EXPECT_EQ(RLE::localContrast(row.data(), up.data(), 0), 200);
    EXPECT_EQ(RLE::localContrast(row.data(), up.data(), 1), 200);
}

}  // namespace
