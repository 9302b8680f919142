// PixelPlanes::showAs: the colour and opacity the quantizer sees for a pixel
// that goes to a store type with 5-bit or no opacity.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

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
