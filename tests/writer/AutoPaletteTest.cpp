// PaletteMode::Auto: the exact palette where the image's (colour, team value)
// pairs fit into 256 entries, the fallback's where they do not, and the
// writer says which; any other refusal stays what it is.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "WriterTestSupport.h"
#include "quantize/Palette.h"
#include "image/Error.h"
#include "rle/Writer.h"
#include "support/TempDir.h"

namespace {

using RLE::PaletteFallback;
using RLE::PaletteMode;
using namespace wtest;

// One row: each of `colours` distinct opaque colours on each of the mask
// values 0 .. teams - 1.
Pixels colourPairs(std::uint32_t colours, std::uint32_t teams) {
    std::vector<RLE::Color> row;
    std::vector<std::uint8_t> mask;
    for (std::uint32_t t = 0; t < teams; ++t)
        for (std::uint32_t c = 0; c < colours; ++c) {
            row.push_back(argb(0xFF000000 | c * 0x010307));
            mask.push_back(static_cast<std::uint8_t>(t));
        }
    return oneRow(row, teams > 1 ? mask : std::vector<std::uint8_t>{});
}

struct AutoCase {
    const char* name;
    std::uint32_t colours;
    std::uint32_t teams;
    int type;
    bool dither;
    PaletteFallback fallback;
    std::optional<PaletteMode> used;  // what Auto chooses; nothing: no palette
};

void PrintTo(const AutoCase& c, std::ostream* os) { *os << c.name; }

class AutoPalette : public testing::TestWithParam<AutoCase> {};

// Auto writes the very bytes of the mode it reports, into memory and into a
// file alike.
TEST_P(AutoPalette, WritesAndReportsTheExactPaletteWhereThePairsFitElseTheFallback) {
    const AutoCase& c = GetParam();
    const auto image = makeBitmap(colourPairs(c.colours, c.teams));
    const RLE::ImageView view = RLE::viewOf(*image);
    RLE::WriteOptions options;
    options.type = c.type;
    options.dither = c.dither;
    options.palette = PaletteMode::Auto;
    options.fallback = c.fallback;

    RLE::Writer inMemory(view, "auto.rle", options);
    const Bytes bytes = inMemory.writeToMemory();
    EXPECT_EQ(inMemory.paletteUsed(), c.used);
    vtest::TempDir dir;
    RLE::Writer toFile(view, dir.file("auto.rle"), options);
    toFile.write();
    EXPECT_EQ(toFile.paletteUsed(), c.used);
    EXPECT_EQ(vtest::readFile(dir.file("auto.rle")), bytes);

    options.palette = c.used.value_or(PaletteMode::Exact);
    EXPECT_EQ(bytes, RLE::Writer(view, "chosen.rle", options).writeToMemory());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoPalette,
    testing::Values(
        AutoCase{"FewColoursType9", 20, 1, 9, false, PaletteFallback::Quantize, PaletteMode::Exact},
        AutoCase{"256PairsType1Dithered", 128, 2, 1, true, PaletteFallback::Octree, PaletteMode::Exact},
        AutoCase{"257ColoursType9", 257, 1, 9, false, PaletteFallback::Quantize, PaletteMode::Quantize},
        AutoCase{"258PairsType9Octree", 129, 2, 9, false, PaletteFallback::Octree, PaletteMode::Octree},
        AutoCase{"300ColoursType1Dithered", 300, 1, 1, true, PaletteFallback::Quantize, PaletteMode::Quantize},
        AutoCase{"NoPaletteType8", 300, 1, 8, false, PaletteFallback::Quantize, std::nullopt}),
    [](const testing::TestParamInfo<AutoCase>& info) { return std::string(info.param.name); });

// A refusal of its own keeps its kind and message; only too many pairs lead
// to the fallback.
struct RefusalCase {
    const char* name;
    std::uint32_t colours;
    bool tall;  // too tall for a row table of 32-bit offsets
    RLE::ErrorKind kind;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class AutoPaletteRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(AutoPaletteRefusal, IsTheOneOfThePaletteChosen) {
    const RefusalCase& c = GetParam();
    const auto image = makeBitmap(colourPairs(c.colours, 1));
    // The tall view has width 0, so that it holds no pixel.
    const RLE::ImageView view = c.tall ? RLE::ImageView{.height = 0x40000000u} : RLE::viewOf(*image);
    // The quality quantizer refuses a shared palette of another depth: the
    // message tells whether the fallback was taken.
    RLE::Palette shared;
    shared.depth = 16;
    RLE::WriteOptions options;
    options.type = 9;
    options.palette = PaletteMode::Auto;
    options.sharedPalette = &shared;
    try {
        RLE::Writer(view, "auto.rle", options).writeToMemory();
        FAIL() << "written";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(std::string(e.what()), std::string("auto.rle: ") + c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoPaletteRefusal,
    testing::Values(RefusalCase{"RowTableBeyond32Bits", 1, true, RLE::ErrorKind::TooLarge, "Image too large."},
                    RefusalCase{"TooManyColoursThenTheFallbacksOwn", 300, false, RLE::ErrorKind::InvalidArgument,
                                "The shared palette has another palette depth."}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

}  // namespace

namespace {

struct OpacityCase {
    const char* name;
    std::uint8_t opacity;  // of half the pixels; the others are opaque
    int type;
    bool dither;
    RLE::PaletteMode used;
};

void PrintTo(const OpacityCase& c, std::ostream* os) { *os << c.name; }

class AutoPaletteOpacity : public testing::TestWithParam<OpacityCase> {};

// Few colours, but where the store type shows some pixel at another opacity
// than its own, the quality quantizer chooses the colours, and the file is
// the one it writes; type 1 with dithering keeps the exact palette, whose
// diffusion turns partial opacity into a pattern.
TEST_P(AutoPaletteOpacity, GoesToTheQuantizerWhereTheTypeShowsAnotherOpacity) {
    const OpacityCase& c = GetParam();
    std::vector<RLE::Color> row;
    for (std::uint32_t x = 0; x < 16; ++x) row.push_back(RLE::Color(x % 2 ? c.opacity : 255, 200, 40, static_cast<std::uint8_t>(x)));
    const auto image = wtest::makeBitmap(wtest::oneRow(row, {}));
    const RLE::ImageView view = RLE::viewOf(*image);
    RLE::WriteOptions options;
    options.type = c.type;
    options.dither = c.dither;
    options.palette = PaletteMode::Auto;
    RLE::Writer writer(view, "auto.rle", options);
    const wtest::Bytes bytes = writer.writeToMemory();
    EXPECT_EQ(writer.paletteUsed(), c.used);
    options.palette = c.used;
    EXPECT_EQ(bytes, RLE::Writer(view, "chosen.rle", options).writeToMemory());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoPaletteOpacity,
    testing::Values(OpacityCase{"Type9HeldOpacity", 132, 9, false, PaletteMode::Exact},
                    OpacityCase{"Type9RoundedOpacity", 130, 9, false, PaletteMode::Quantize},
                    OpacityCase{"Type9RoundedOpacityDithered", 130, 9, true, PaletteMode::Quantize},
                    OpacityCase{"Type1PartialOpacity", 130, 1, false, PaletteMode::Quantize},
                    OpacityCase{"Type1PartialOpacityDithered", 130, 1, true, PaletteMode::Exact},
                    OpacityCase{"Type1Opaque", 255, 1, true, PaletteMode::Exact}),
    [](const testing::TestParamInfo<OpacityCase>& info) { return std::string(info.param.name); });

}  // namespace
