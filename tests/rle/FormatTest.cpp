/*
 * Checks the integer conversions between 8-bit channels and the narrower 5-bit, 6-bit and shadow
 * values. A table fixes exact results at the ends and turning points, and loops then check over
 * whole ranges that the conversions agree with each other. The last test ties them to the store
 * type table.
 */
#include <gtest/gtest.h>

#include "rle/Format.h"

namespace {

using namespace RLE::Format;

struct Conversion {
    const char* name;
    std::uint32_t (*convert)(std::uint32_t);
    std::uint32_t in, out;
};

TEST(Format, ConversionsGiveTheTellingValues) {
    const Conversion table[] = {
        {"expand5", expand5, 0, 0},       {"expand5", expand5, 1, 8},
        {"expand5", expand5, 15, 123},    {"expand5", expand5, 16, 132},
        {"expand5", expand5, 31, 255},    {"expand6", expand6, 0, 0},
        {"expand6", expand6, 1, 4},       {"expand6", expand6, 32, 130},
        {"expand6", expand6, 63, 255},    {"round5", round5, 8, 1},
        {"round5", round5, 250, 30},      {"round5", round5, 251, 31},
        {"round6", round6, 4, 1},         {"round6", round6, 130, 32},
        {"round6", round6, 255, 63},      {"shadowToOpacity", shadowToOpacity, 17, 123},
        {"shadowToOpacity", shadowToOpacity, 18, 115},
        {"shadowToOpacity", shadowToOpacity, 32, 0},
        {"opacityToShadow", opacityToShadow, 0, 32},
        {"opacityToShadow", opacityToShadow, 100, 20},
        {"opacityToShadow", opacityToShadow, 127, 17},
    };
    for (const Conversion& c : table) EXPECT_EQ(c.convert(c.in), c.out) << c.name << "(" << c.in << ")";
}

TEST(Format, ShadowConversionsAgreeWithTheFiveBitOnes) {
    for (std::uint32_t s = minShadowByte; s <= maxShadowByte; ++s)
        EXPECT_EQ(shadowToOpacity(s), expand5(32 - s)) << s;
    // Opacity 100 rounds to 12 of 31, which gives shadow byte 32 - 12 = 20.
    for (std::uint32_t a = 0; a < 256; ++a) EXPECT_EQ(opacityToShadow(a), 32 - round5(a)) << a;
    EXPECT_EQ(expand5(16), shadowOpacity);
}

TEST(Format, RoundingThenExpandingStaysWithinHalfAStep) {
    for (std::uint32_t v = 0; v < 256; ++v) {
        // A 5-bit step is 255 / 31, about 8.2, so rounding may miss by 4; a 6-bit step is about 4,
        // which allows 2. The casts to int keep the difference from wrapping below zero.
        EXPECT_LE(std::abs(int(expand5(round5(v))) - int(v)), 4) << v;
        EXPECT_LE(std::abs(int(expand6(round6(v))) - int(v)), 2) << v;
    }
}

TEST(Format, Type7FlagsOnlyOpacitiesWhoseShadowByteReadersAccept) {
    const StoreType* type7 = findStoreType(7);
    ASSERT_NE(type7, nullptr);
    // Starts at 1, so opacity 0 is left out. Shadow bytes fall as opacity rises, which makes the
    // value just below the threshold the critical one.
    for (std::uint32_t a = 1; a < type7->opacityThreshold; ++a)
        EXPECT_GE(opacityToShadow(a), minShadowByte) << a;
    EXPECT_EQ(findStoreType(2), nullptr);
}

}  // namespace
