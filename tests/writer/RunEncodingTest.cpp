// How single rows are cut into transparent and pixel runs, per store type,
// without dithering.

#include <gtest/gtest.h>

#include <ostream>

#include "WriterTestSupport.h"

namespace {

using RLE::Color;
using namespace wtest;

const Color red = argb(0xFFFF0000);
const Color grey = argb(0xFF808080);
const Color clear = argb(0);

// The alternating counts in a row cannot exceed one byte, so the cases use this to build rows just
// below, at and past a limit, such as 255 and 256 pixels.
std::vector<Color> times(Color c, std::size_t n) { return std::vector<Color>(n, c); }

std::vector<Color> join(std::initializer_list<std::vector<Color>> parts) {
    std::vector<Color> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The pixels differ in opacity alone, in the order given, so a new run in the expected bytes can
// only come from the opacity and not from a change of colour.
std::vector<Color> opacities(Color c, std::initializer_list<std::uint8_t> values) {
    std::vector<Color> out;
    for (std::uint8_t a : values) out.push_back(withOpacity(c, a));
    return out;
}

// The name doubles as the gtest parameter name, so it must be unique in the table and hold just
// letters, digits and underscores. The expected bytes cover one row, without header, palette or
// offset table.
struct RowCase {
    const char* name;
    int type;
    std::vector<Color> row;
    Bytes expected;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowEncoding : public ::testing::TestWithParam<RowCase> {};

// The row is written through the whole writer and then cut out of the file again, so header and
// palette changes do not disturb these cases. Options other than the type keep their defaults: no
// dithering, no quantization and depth 32.
TEST_P(RowEncoding, WritesTheseBytes) {
    const RowCase& c = GetParam();
    EXPECT_EQ(rowBytes(writeBytes(oneRow(c.row), {.type = c.type}), 0), c.expected);
}

// Initialised from the colours above at run time, so these must stay below them: objects at
// namespace scope in one file are set up in the order of their definition.
const Bytes redBytes = colorBytes(red);
const Bytes greyBytes = colorBytes(grey);

// A row alternates transparent and pixel counts, each pixel count followed by its data: RGB565
// bytes for types 3 and 8, a palette index for 1 and 9, nothing for 6 and 7. In types 7, 8 and 9
// the top bit of a pixel count is a flag, so such a run ends at 127, and a flagged 129 means one
// pixel. Types 8 and 9 then store opacity / 8 with each flagged pixel: 10, 254 and 100 give 1, 31
// and 12. For type 7 the flag starts below 128, and opacity 100 gives 32 - 100 / 8 = 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, RowEncoding,
    ::testing::Values(
        // A transparent run stops at 255; an empty pixel run lets the next one follow.
        RowCase{"ThreeHundredTransparent", 3, times(clear, 300), {255, 0, 45}},
        RowCase{"ExactlyTwoHundredFiftyFiveTransparent", 3, times(clear, 255), {255}},
        RowCase{"TwoHundredFiftyFiveTransparentThenOpaque", 3, join({times(clear, 255), {red}}),
                cat({{255, 1}, redBytes})},
        RowCase{"FiveHundredElevenTransparentThenOpaque", 3, join({times(clear, 511), {red}}),
                cat({{255, 0, 255, 0, 1, 1}, redBytes})},
        RowCase{"ThreeOpaqueEndWithoutTrailingCount", 3, times(red, 3), cat({{0, 3}, repeat(redBytes, 3)})},
        RowCase{"Type3RunOf256", 3, times(red, 256),
                cat({{0, 255}, repeat(redBytes, 255), {0, 1}, redBytes})},
        RowCase{"Type1RunOf256", 1, times(red, 256), cat({{0, 255}, Bytes(255, 0), {0, 1, 0}})},
        RowCase{"Type6RunOf300", 6, times(red, 300), {0, 255, 0, 45}},
        RowCase{"Type9RunOf200", 9, times(red, 200), cat({{0, 127}, Bytes(127, 0), {0, 73}, Bytes(73, 0)})},
        RowCase{"Type8RunOf128", 8, times(red, 128), cat({{0, 127}, repeat(redBytes, 127), {0, 1}, redBytes})},
        RowCase{"Type8OpaqueThenOpacity128", 8, join({{red}, opacities(grey, {128})}),
                cat({{0, 1}, redBytes, {0, 129, 16}, greyBytes})},
        RowCase{"Type8FlaggedRunKeepsGoing", 8, opacities(grey, {10, 254, 100}),
                cat({{0, 131, 1}, greyBytes, {31}, greyBytes, {12}, greyBytes})},
        RowCase{"Type8OpacityBelowFiveIsOpacityByteZero", 8, opacities(grey, {4}), cat({{0, 129, 0}, greyBytes})},
        RowCase{"Type9OpaqueThenHalf", 9, join({{red}, opacities(red, {128})}), {0, 1, 0, 0, 129, 16, 0}},
        // Type 7: 200 is an unflagged shadow pixel, 100 a flagged one with shadow byte 20.
        RowCase{"Type7ShadowChanges", 7, opacities(grey, {200, 100, 0, 200}), {0, 1, 0, 129, 20, 1, 1}},
        RowCase{"Type7AroundItsThreshold", 7, opacities(grey, {127, 128, 131, 132, 255, 1}),
                {0, 129, 17, 0, 4, 0, 129, 32}},
        RowCase{"Type6TenTwentyFive", 6, join({times(clear, 10), times(red, 20), times(clear, 5)}),
                {10, 20, 5}},
        // Types without an alpha flag store half-transparent pixels like opaque ones.
        RowCase{"Type3HalfTransparent", 3, opacities(red, {1, 128}), cat({{0, 2}, redBytes, redBytes})},
        RowCase{"Type1HalfTransparent", 1, join({opacities(red, {1, 255}), {clear}, opacities(red, {7})}),
                {0, 2, 0, 0, 1, 1, 0}},
        RowCase{"Type6HalfTransparent", 6, opacities(red, {1, 255, 0, 20}), {0, 2, 1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A mask makes two palette colours of one colour but leaves RGB565 colours alone.
struct MaskCase {
    int type;
    Bytes expected;
};

class RowEncodingWithMask : public ::testing::TestWithParam<MaskCase> {};

// The middle pixel alone has mask 255. Types 1 and 9 keep one run of three but write the indices
// 0, 1, 0, while types 3 and 8 write the same two colour bytes three times. The run itself is not
// cut by the mask.
TEST_P(RowEncodingWithMask, SplitsOnlyPaletteColours) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(rowBytes(writeBytes(oneRow({red, red, red}, {0, 255, 0}), {.type = c.type}), 0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RowEncodingWithMask,
                         ::testing::Values(MaskCase{1, {0, 3, 0, 1, 0}}, MaskCase{9, {0, 3, 0, 1, 0}},
                                           MaskCase{3, cat({{0, 3}, repeat(redBytes, 3)})},
                                           MaskCase{8, cat({{0, 3}, repeat(redBytes, 3)})}),
                         [](const auto& info) { return "Type" + std::to_string(info.param.type); });

}  // namespace
