// The read side's options through the Corvisk interface: limits, the header
// probe, decoding into caller memory and the whole-file read.

#include <gtest/gtest.h>

#include <cstring>

#include "api/Corvisk.h"
#include "host/BitmapData.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using namespace Corvisk;
using vtest::Bytes;
using vtest::RleFileBuilder;

// 3 by 2, store type 9 with a team colour on entry 1.
Bytes teamFile() {
    // Each row alternates a count of skipped pixels with a run. In the first, 1 is skipped and
    // 0x82 is a run of 2 whose high bit puts an opacity byte before each index: 16 with entry 1,
    // 31 with entry 0. In the second, nothing is skipped, 2 pixels of entry 1 follow, and the last
    // byte skips 1, making 3 columns each time.
    return RleFileBuilder(3, 2, 9)
        .palette32({RLE::Color(0, 1, 2, 3), RLE::Color(77, 200, 100, 50)})
        .row({1, 0x82, 16, 1, 31, 0})
        .row({0, 0x02, 1, 1, 1})
        .bytes();
}

RLEErrorKind kindOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const RLEException& e) {
        return e.Kind();
    }
    // Reached only if nothing was thrown; the cast gives the caller's comparison a value to fail
    // on. Other exception types pass through.
    return static_cast<RLEErrorKind>(-1);
}

TEST(ReadOptions, LimitsRefuseWithTheirKind) {
    const Bytes file = teamFile();
    // The image has 6 pixels, so a limit of 5 refuses it and 6 lets it through; the byte limit
    // likewise turns on file.size().
    EXPECT_EQ(kindOf([&] { Vantrel::ReadRLE("x.rle", file, RLELimits{5, 0}); }), RLEErrorKind::LimitExceeded);
    EXPECT_EQ(kindOf([&] { Vantrel::ReadRLE("x.rle", file, RLELimits{0, file.size() - 1}); }),
              RLEErrorKind::LimitExceeded);
    EXPECT_EQ(Vantrel::ReadRLE("x.rle", file, RLELimits{6, file.size()}).Image().Width(), 3);

    vtest::TempDir dir;
    const std::filesystem::path path = dir.path() / "x.rle";
    vtest::writeFile(path, file);
    EXPECT_EQ(kindOf([&] { Vantrel::ReadRLE(path, RLELimits{0, 100}); }), RLEErrorKind::LimitExceeded);
    // A byte limit of 0 means none, so only the pixel limit counts here.
    EXPECT_EQ(Vantrel::ReadRLE(path, RLELimits{6, 0}).Image().Height(), 2);
}

TEST(ReadOptions, ProbeTellsTheHeaderAndPalette) {
    vtest::TempDir dir;
    const std::filesystem::path path = dir.path() / "x.rle";
    vtest::writeFile(path, teamFile());
    for (const RLEInfo& info : {Vantrel::ProbeRLE(path), Vantrel::ProbeRLE("x.rle", teamFile())}) {
        EXPECT_EQ(info.Width, 3u);
        EXPECT_EQ(info.Height, 2u);
        EXPECT_EQ(info.StoreType, 9u);
        EXPECT_EQ(info.Description, "type 9 (paletted 32 bit, 256 colors + team color)");
        EXPECT_EQ(info.PaletteDepth, 32);
        EXPECT_EQ(info.ColorCount, 256);
        // ASSERT stops the test before entry 1 is read from a vector that might be too short.
        ASSERT_EQ(info.Palette.size(), 256u);
        EXPECT_EQ(info.Palette[1], RLE::Color(77, 200, 100, 50).argb());
        EXPECT_TRUE(info.HasMask);
    }
    EXPECT_EQ(kindOf([] { Vantrel::ProbeRLE("x.rle", Bytes{'R', 'L'}); }), RLEErrorKind::InvalidFile);
}

TEST(ReadOptions, DecodeIntoCallerMemoryGivesTheImagesPixels) {
    const Bytes file = teamFile();
    const RLEBitmap owned = Vantrel::ReadRLE("x.rle", file);
    // Rows need 12 and 3 bytes but are given 16 and 5, and the 0xEE filling shows whether decoding
    // touches the padding.
    Bytes pixels(2 * 16, 0xEE), mask(2 * 5, 0xEE);
    const RLEInfo info =
        Vantrel::DecodeRLE("x.rle", file, RLEPixelLayout::Bgra8, pixels.data(), 16, mask.data(), 5);
    EXPECT_EQ(info.Width, 3u);
    Host::BitmapData image = owned.Image().LockBits({0, 0, 3, 2}, Host::ImageLockMode::ReadOnly,
                                                    Host::PixelFormat::Format32bppArgb);
    Host::BitmapData maskData = owned.Mask()->LockBits({0, 0, 3, 2}, Host::ImageLockMode::ReadOnly,
                                                       Host::PixelFormat::Format8bppIndexed);
    for (int y = 0; y < 2; ++y) {
        // Each side steps by its own stride, and only the 12 and 3 bytes of real pixels are
        // compared.
        EXPECT_EQ(std::memcmp(pixels.data() + 16 * y, static_cast<std::uint8_t*>(image.Scan0) + image.Stride * y, 12), 0);
        EXPECT_EQ(std::memcmp(mask.data() + 5 * y, static_cast<std::uint8_t*>(maskData.Scan0) + maskData.Stride * y, 3), 0);
        EXPECT_EQ(pixels[16 * y + 12], 0xEE);
    }
    owned.Image().UnlockBits(image);
    owned.Mask()->UnlockBits(maskData);

    Bytes indexed(2 * 6);
    Vantrel::DecodeRLE("x.rle", file, RLEPixelLayout::IndexedAlpha8, indexed.data(), 6, nullptr, 0);
    // Index and opacity alternate here. Skipped pixels come out as 0, 0; the stored opacity 16
    // widens to 132 and 31 to 255, while the second row's run, which has no opacity bytes, gets
    // 255.
    EXPECT_EQ(indexed, (Bytes{0, 0, 1, 132, 0, 255, 1, 255, 1, 255, 0, 0}));
    // A stride of 11 is one byte short of the 12 that 3 pixels of 4 bytes need.
    EXPECT_EQ(kindOf([&] {
                  Vantrel::DecodeRLE("x.rle", file, RLEPixelLayout::Bgra8, pixels.data(), 11, nullptr, 0);
              }),
              RLEErrorKind::InvalidArgument);
}

TEST(ReadOptions, ReadFileContentIsBoundedByItsLimit) {
    vtest::TempDir dir;
    const std::filesystem::path path = dir.path() / "x.rle";
    vtest::writeFile(path, teamFile());
    EXPECT_EQ(Vantrel::ReadFileContent(path), teamFile());
    try {
        Vantrel::ReadFileContent(path, 10);
        FAIL() << "read beyond the limit";
    } catch (const RLEException& e) {
        EXPECT_EQ(e.Kind(), RLEErrorKind::LimitExceeded);
        EXPECT_EQ(std::string(e.what()), path.string() + ": Input exceeds the limit of 10 bytes.");
    }
    EXPECT_EQ(kindOf([&] { Vantrel::ReadFileContent(dir.path() / "gone"); }), RLEErrorKind::Io);
}

}  // namespace
