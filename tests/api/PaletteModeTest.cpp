// EncodeRLE with a palette mode: Auto is the exact palette where the image
// fits into one and the quantizer's where it does not, and says which.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "api/Corvisk.h"

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

using namespace Corvisk;

// Paints a 32x32 bitmap in `colours` distinct colours.
void paint(Host::Bitmap& bitmap, int colours) {
    for (int i = 0; i < 32 * 32; ++i) {
        const int c = i % colours;
        bitmap.SetPixel(i % 32, i / 32, Host::Color::FromArgb(255, c % 256, c / 256 * 40, 7));
    }
}

struct ModeCase {
    const char* name;
    int colours;
    RLEType type;
    RLEQuantizer quantizer;
    bool quantized;  // what Auto chooses
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class AutoPalette : public testing::TestWithParam<ModeCase> {};

TEST_P(AutoPalette, IsTheExactPaletteWhereItFitsAndTheQuantizersWhereNot) {
    const ModeCase& c = GetParam();
    Host::Bitmap bitmap(32, 32, Host::PixelFormat::Format32bppArgb);
    paint(bitmap, c.colours);
    // UseQuantization is not read when a mode is given.
    for (const bool useQuantization : {false, true}) {
        const RLEExportOptions options(c.type, true, useQuantization, false, RLEPaletteDepth::Depth32Bpp);
        const RLEEncoding automatic =
            Vantrel::EncodeRLE(bitmap, nullptr, "a.rle", options, RLEPaletteMode::Auto, c.quantizer);
        EXPECT_EQ(automatic.Quantized, c.quantized);
        const RLEEncoding chosen = Vantrel::EncodeRLE(
            bitmap, nullptr, "a.rle", options,
            c.quantized ? RLEPaletteMode::Quantized : RLEPaletteMode::Exact, c.quantizer);
        EXPECT_EQ(automatic.Bytes, chosen.Bytes);
        // The classic call with the same choice writes the same file.
        RLEExportOptions classic = options;
        classic.UseQuantization = c.quantized;
        EXPECT_EQ(automatic.Bytes, Vantrel::EncodeRLE(bitmap, nullptr, "a.rle", classic, c.quantizer));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AutoPalette,
    testing::Values(ModeCase{"FitsType9", 256, RLEType::Type9, RLEQuantizer::PaletteBuilder, false},
                    ModeCase{"FitsType1Octree", 200, RLEType::Type1, RLEQuantizer::Octree, false},
                    ModeCase{"TooManyType9", 257, RLEType::Type9, RLEQuantizer::PaletteBuilder, true},
                    ModeCase{"TooManyType1Octree", 600, RLEType::Type1, RLEQuantizer::Octree, true},
                    ModeCase{"NoPaletteType8", 600, RLEType::Type8, RLEQuantizer::PaletteBuilder, false}),
    [](const testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(ExactPalette, RefusesTooManyColoursAsTooLarge) {
    Host::Bitmap bitmap(32, 32, Host::PixelFormat::Format32bppArgb);
    paint(bitmap, 257);
    const RLEExportOptions options(RLEType::Type9, false, true, false, RLEPaletteDepth::Depth32Bpp);
    try {
        Vantrel::EncodeRLE(bitmap, nullptr, "a.rle", options, RLEPaletteMode::Exact, RLEQuantizer::PaletteBuilder);
        FAIL() << "257 colours fitted into an exact palette";
    } catch (const RLEException& e) {
        EXPECT_EQ(e.Kind(), RLEErrorKind::TooManyColors);
        EXPECT_EQ(e.Message(), "Too many colors in image: full color quantization is needed.");
    }
}

// Auto answers only too many colours with the quantizer: any other refusal
// is the exact palette's own, made once. A second, quantized attempt would
// refuse the shared palette of another depth instead.
TEST(AutoPaletteRefusal, IsReportedOnce) {
#ifdef __linux__
    if (sizeof(void*) < 8) GTEST_SKIP() << "the rows need 4 GiB of address space";
    // Too tall for a row table of 32-bit offsets: rows of 4 bytes, never read
    // (an indexed bitmap without a visible palette entry), on zero pages.
    constexpr int height = 0x40000000;
    const std::size_t size = std::size_t{4} * height;
    void* rows = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(rows, MAP_FAILED);
    {
        Host::Bitmap bitmap(1, height, 4, Host::PixelFormat::Format8bppIndexed, rows);
        RLESharedPalette shared(RLEPaletteDepth::Depth16Bpp);
        shared.Build();
        const RLEExportOptions options(RLEType::Type9, false, false, false, RLEPaletteDepth::Depth32Bpp);
        try {
            Vantrel::EncodeRLE(bitmap, nullptr, "tall.rle", options, RLEPaletteMode::Auto,
                               RLEQuantizer::PaletteBuilder, &shared);
            ADD_FAILURE() << "a row table beyond 32 bits was written";
        } catch (const RLEException& e) {
            EXPECT_EQ(e.Kind(), RLEErrorKind::TooLarge);
            EXPECT_EQ(std::string(e.what()), "tall.rle: Image too large.");
        }
    }
    munmap(rows, size);
#else
    GTEST_SKIP() << "needs mmap";
#endif
}

}  // namespace
