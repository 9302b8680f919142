/*
 * Checks that the palette holds each distinct colour once, at the index of its first appearance,
 * and takes at most 256. Colours go in through add, one call per pixel, and are read back by
 * position through getPalette or by value through indexOf. Both refusals are told apart by their
 * exact text, which messageOf turns into a string.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "quantize/ColorPicker.h"

namespace {

constexpr const char* tooMany = "Too many colors in image: full color quantization is needed.";
constexpr const char* notInPalette = "Unable to find palette index: color not in palette.";

// A call that throws nothing yields a text equal to neither expected message, so a missing
// exception fails the comparison. Exceptions of other types pass through and fail the test.
std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(no exception)";
}

// The i-th of many distinct colours, spread over all four components.
RLE::Color nth(std::uint32_t i) { return RLE::Color(i * 0x01030507u); }

void add(RLE::Quantizer& q, RLE::Color c) { q.addColor(c.alpha, c.red, c.green, c.blue); }
std::uint32_t indexOf(const RLE::Quantizer& q, RLE::Color c) {
    return q.getPaletteIndex(c.alpha, c.red, c.green, c.blue);
}

TEST(ColorPicker, KeepsDistinctColoursInOrderOfFirstAppearance) {
    const RLE::Color blue(0, 0, 0, 255), red(0, 255, 0, 0), maskedBlue(7, 0, 0, 255);
    std::unique_ptr<RLE::Quantizer> q = std::make_unique<RLE::ColorPicker>();
    for (RLE::Color c : {blue, red, blue, blue, maskedBlue, red}) add(*q, c);
    q->buildPalette();

    ASSERT_EQ(q->getPaletteSize(), 3u);
    EXPECT_EQ(q->getPalette()[0], blue);
    EXPECT_EQ(q->getPalette()[1], red);
    EXPECT_EQ(q->getPalette()[2], maskedBlue);  // differs from blue only in a
    EXPECT_EQ(indexOf(*q, blue), 0u);
    EXPECT_EQ(indexOf(*q, red), 1u);
    EXPECT_EQ(indexOf(*q, maskedBlue), 2u);
    EXPECT_EQ(q->getMaxColors(), 256u);
}

TEST(ColorPicker, Accepts256ColoursAndRefusesThe257th) {
    RLE::ColorPicker picker;
    // The multiplier in nth is odd, so products stay distinct modulo 2^32 and nth(256) really is a
    // 257th colour.
    for (std::uint32_t i = 0; i < 256; ++i) add(picker, nth(i));
    add(picker, nth(17));  // known colours are still welcome in a full palette

    // The refused colour must leave no trace, so the size, order and lookups are checked after the
    // throw.
    EXPECT_EQ(messageOf([&] { add(picker, nth(256)); }), tooMany);
    ASSERT_EQ(picker.getPaletteSize(), 256u);
    for (std::uint32_t i = 0; i < 256; ++i) {
        EXPECT_EQ(picker.getPalette()[i], nth(i)) << i;
        EXPECT_EQ(indexOf(picker, nth(i)), i);
    }
    EXPECT_EQ(messageOf([&] { indexOf(picker, nth(256)); }), notInPalette);
}

TEST(ColorPicker, LooksUpNothingWhenEmpty) {
    RLE::ColorPicker picker;
    picker.buildPalette();
    EXPECT_EQ(picker.getPaletteSize(), 0u);
    EXPECT_EQ(messageOf([&] { indexOf(picker, RLE::Color()); }), notInPalette);
}

}  // namespace
