/*
 * Pins down the host bitmap layer: format values, colour packing, the memory and strides a bitmap
 * accepts, palettes, locking and disposal. The wrapped-memory cases run from a parameter table;
 * the remaining bitmap tests build small bitmaps of their own and work through pixel calls or
 * locks. A lock is exclusive until it is released, so the order of locking and unlocking is part
 * of what is checked, and BitmapLock is the guard that releases at scope end. Refused arguments
 * are expected as ArgumentException, misuse of state such as a second lock or a disposed bitmap as
 * the more general Exception.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "api/Corvisk.h"

namespace {

using namespace Corvisk::Host;

TEST(HostPixelFormat, KeepsThePlatformValuesAndTheirLayout) {
    struct Case {
        PixelFormat format;
        std::int32_t value;
        int bits;
        bool indexed;
    };
    // The second-lowest byte of each value equals its bit count: 0x21808 has 0x18, which is 24,
    // and 0x26200A has 0x20, which is 32.
    const Case cases[] = {
        {PixelFormat::Format1bppIndexed, 0x30101, 1, true},
        {PixelFormat::Format4bppIndexed, 0x30402, 4, true},
        {PixelFormat::Format8bppIndexed, 0x30803, 8, true},
        {PixelFormat::Format16bppRgb555, 0x21005, 16, false},
        {PixelFormat::Format16bppRgb565, 0x21006, 16, false},
        {PixelFormat::Format24bppRgb, 0x21808, 24, false},
        {PixelFormat::Format32bppRgb, 0x22009, 32, false},
        {PixelFormat::Format32bppArgb, 0x26200A, 32, false},
        {PixelFormat::Format32bppPArgb, 0xE200B, 32, false},
        {PixelFormat::Undefined, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(static_cast<std::int32_t>(c.format), c.value);
        EXPECT_EQ(IsDefinedFormat(c.format), c.bits != 0);
        EXPECT_EQ(BitsPerPixel(c.format), c.bits);
        EXPECT_EQ(IsIndexedFormat(c.format), c.indexed);
    }
    // One low bit away from Format32bppArgb, so the check has to match whole values and not just
    // flags.
    EXPECT_FALSE(IsDefinedFormat(static_cast<PixelFormat>(0x26200B)));
}

TEST(HostColor, PacksComponentsAsArgb) {
    const Color c = Color::FromArgb(1, 2, 3, 4);
    EXPECT_EQ(c.ToArgb(), 0x01020304u);
    EXPECT_EQ(c, Color::FromArgb(0x01020304u));
    EXPECT_EQ(c.A(), 1);
    EXPECT_EQ(c.R(), 2);
    EXPECT_EQ(c.G(), 3);
    EXPECT_EQ(c.B(), 4);
    EXPECT_EQ(Color::FromArgb(255, 255, 255, 255).ToArgb(), 0xFFFFFFFFu);
    // The values just outside 0 to 255, tried on the first and the last component.
    for (int bad : {-1, 256}) {
        EXPECT_THROW(Color::FromArgb(bad, 0, 0, 0), ArgumentException);
        EXPECT_THROW(Color::FromArgb(0, 0, 0, bad), ArgumentException);
    }
}

struct WrapCase {
    const char* name;
    int width, height, stride;
    PixelFormat format;
    bool accepted;
    // GoogleTest finds this by argument-dependent lookup and prints the name in place of raw
    // bytes.
    friend void PrintTo(const WrapCase& c, std::ostream* os) { *os << c.name; }
};

class WrappedBitmap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrappedBitmap, IsRefusedUnlessItDescribesPixelMemory) {
    const WrapCase& c = GetParam();
    std::vector<std::uint8_t> memory(64 * 4);
    if (c.accepted) {
        Bitmap bitmap(c.width, c.height, c.stride, c.format, memory.data());
        EXPECT_EQ(bitmap.Width(), c.width);
        EXPECT_EQ(bitmap.Height(), c.height);
        EXPECT_EQ(bitmap.PixelFormat(), c.format);
    } else {
        EXPECT_THROW(Bitmap(c.width, c.height, c.stride, c.format, memory.data()),
                     ArgumentException);
    }
}

// A stride has to be a positive multiple of 4 that holds the row. Two Rgb24 pixels take 6 bytes
// and fit in 8, three take 9 and do not; a stride of 6 would hold 3 indexed bytes but is refused
// for not being divisible by 4. Thirty-two one-bit pixels fill 4 bytes exactly.
INSTANTIATE_TEST_SUITE_P(
    Host, WrappedBitmap,
    ::testing::Values(WrapCase{"Argb", 3, 2, 12, PixelFormat::Format32bppArgb, true},
                      WrapCase{"PaddedIndexed", 5, 2, 8, PixelFormat::Format8bppIndexed, true},
                      WrapCase{"OneBitRowInFourBytes", 32, 1, 4, PixelFormat::Format1bppIndexed, true},
                      WrapCase{"Rgb24", 2, 2, 8, PixelFormat::Format24bppRgb, true},
                      WrapCase{"ZeroWidth", 0, 2, 4, PixelFormat::Format32bppArgb, false},
                      WrapCase{"NegativeHeight", 1, -1, 4, PixelFormat::Format32bppArgb, false},
                      WrapCase{"StrideNotMultipleOf4", 3, 1, 6, PixelFormat::Format8bppIndexed, false},
                      WrapCase{"ZeroStride", 1, 1, 0, PixelFormat::Format8bppIndexed, false},
                      WrapCase{"NegativeStride", 1, 1, -4, PixelFormat::Format8bppIndexed, false},
                      WrapCase{"StrideTooShort", 3, 1, 8, PixelFormat::Format32bppArgb, false},
                      WrapCase{"Rgb24TooShort", 3, 1, 8, PixelFormat::Format24bppRgb, false},
                      WrapCase{"UndefinedFormat", 1, 1, 4, PixelFormat::Undefined, false},
                      WrapCase{"UnknownFormat", 1, 1, 4, static_cast<PixelFormat>(0x12345), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HostBitmap, RefusesNullMemory) {
    EXPECT_THROW(Bitmap(1, 1, 4, PixelFormat::Format32bppArgb, nullptr), ArgumentException);
}

TEST(HostBitmap, WorksOnWrappedMemoryInPlace) {
    std::vector<std::uint8_t> memory(2 * 8, 0);
    Bitmap bitmap(2, 2, 8, PixelFormat::Format32bppArgb, memory.data());
    // Row 1 starts at byte 8 and column 1 adds 4, so the pixel lands at 12, stored as blue, green,
    // red, alpha.
    bitmap.SetPixel(1, 1, Color::FromArgb(0x80112233u));
    EXPECT_EQ(memory[12], 0x33);
    EXPECT_EQ(memory[13], 0x22);
    EXPECT_EQ(memory[14], 0x11);
    EXPECT_EQ(memory[15], 0x80);
    // Byte 0 is the blue of the first pixel, so a direct write shows up as 7 with alpha still 0.
    memory[0] = 7;
    EXPECT_EQ(bitmap.GetPixel(0, 0).ToArgb(), 7u);
    {
        BitmapLock lock(bitmap);
        EXPECT_EQ(lock.Data().Scan0, memory.data());
        EXPECT_EQ(lock.Data().Stride, 8);
    }
    EXPECT_THROW(bitmap.GetPixel(2, 0), ArgumentException);
    EXPECT_THROW(bitmap.SetPixel(0, -1, Color()), ArgumentException);
}

TEST(HostBitmap, OwnsZeroFilledRowsOfAPaddedStride) {
    struct Case {
        int width;
        PixelFormat format;
        int stride;
    };
    // Rows are rounded up to 4 bytes: 9 four-bit pixels need 5 and get 8, 3 Rgb24 pixels need 9
    // and get 12, 33 one-bit pixels need 5 and get 8.
    for (const Case& c : {Case{5, PixelFormat::Format8bppIndexed, 8},
                          Case{3, PixelFormat::Format32bppArgb, 12},
                          Case{3, PixelFormat::Format24bppRgb, 12},
                          Case{9, PixelFormat::Format4bppIndexed, 8},
                          Case{33, PixelFormat::Format1bppIndexed, 8}}) {
        Bitmap bitmap(c.width, 3, c.format);
        BitmapLock lock(bitmap, ImageLockMode::ReadWrite);
        EXPECT_EQ(lock.Data().Stride, c.stride) << c.width;
        const auto* bytes = static_cast<const std::uint8_t*>(lock.Data().Scan0);
        EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 3 * c.stride),
                  std::vector<std::uint8_t>(3 * c.stride, 0));
    }
    // 2^30 pixels of 4 bytes make a row of 2^32 bytes, beyond what a 32-bit stride can hold.
    EXPECT_THROW(Bitmap(1 << 30, 1, PixelFormat::Format32bppArgb), ArgumentException);
    EXPECT_THROW(Bitmap(0, 1, PixelFormat::Format32bppArgb), ArgumentException);
    EXPECT_THROW(Bitmap(1, 1, PixelFormat::Undefined), ArgumentException);
}

TEST(HostBitmap, PaletteHoldsWhatTheFormatCanIndex) {
    struct Case {
        PixelFormat format;
        std::size_t entries;
    };
    for (const Case& c : {Case{PixelFormat::Format8bppIndexed, 256},
                          Case{PixelFormat::Format4bppIndexed, 16},
                          Case{PixelFormat::Format1bppIndexed, 2},
                          Case{PixelFormat::Format32bppArgb, 0}}) {
        Bitmap bitmap(4, 1, c.format);
        EXPECT_EQ(bitmap.Palette().Entries, std::vector<Color>(c.entries)) << c.entries;
        // One colour too many is refused; a format without a palette therefore refuses even a
        // single colour.
        EXPECT_THROW(bitmap.SetPalette(ColorPalette{std::vector<Color>(c.entries + 1)}),
                     ArgumentException);
    }
    Bitmap bitmap(4, 1, PixelFormat::Format8bppIndexed);
    ColorPalette palette = bitmap.Palette();
    palette.Entries[3] = Color::FromArgb(0xFF010203u);
    EXPECT_EQ(bitmap.Palette().Entries[3], Color()) << "the palette is handed out as a copy";
    bitmap.SetPalette(palette);
    EXPECT_EQ(bitmap.Palette().Entries[3].ToArgb(), 0xFF010203u);
    // A shorter palette replaces the old one whole and is not padded back to 256.
    bitmap.SetPalette(ColorPalette{{Color::FromArgb(0xFFu)}});
    EXPECT_EQ(bitmap.Palette().Entries.size(), 1u);
}

TEST(HostBitmap, LocksAnAreaInItsOwnFormat) {
    Bitmap bitmap(8, 4, PixelFormat::Format8bppIndexed);
    const BitmapData whole = bitmap.LockBits({0, 0, 8, 4}, ImageLockMode::ReadOnly,
                                             PixelFormat::Format8bppIndexed);
    EXPECT_THROW(bitmap.LockBits({0, 0, 1, 1}, ImageLockMode::ReadOnly,
                                 PixelFormat::Format8bppIndexed),
                 Exception);
    bitmap.UnlockBits(whole);
    EXPECT_THROW(bitmap.UnlockBits(whole), Exception);

    // Columns 3 to 7 and rows 2 to 3 end exactly at the bitmap's edges, the largest area allowed
    // from that corner.
    const BitmapData part = bitmap.LockBits({3, 2, 5, 2}, ImageLockMode::ReadWrite,
                                            PixelFormat::Format8bppIndexed);
    EXPECT_EQ(part.Width, 5);
    EXPECT_EQ(part.Height, 2);
    EXPECT_EQ(part.Stride, 8);
    EXPECT_EQ(part.PixelFormat, PixelFormat::Format8bppIndexed);
    // A partial lock points into the full rows and keeps their stride: 2 rows of 8 plus 3 columns
    // is 19 bytes in. whole.Scan0 serves only as an address here, after its lock has ended.
    EXPECT_EQ(static_cast<std::uint8_t*>(part.Scan0) - static_cast<std::uint8_t*>(whole.Scan0),
              2 * 8 + 3);
    bitmap.UnlockBits(part);
}

TEST(HostBitmap, RefusesLocksOutsideOrInAnotherFormat) {
    Bitmap bitmap(8, 4, PixelFormat::Format4bppIndexed);
    // Each breaks one bound: {6, 0, 3, 1} ends at 9 of 8 columns, {0, 1, 8, 4} at 5 of 4 rows. In
    // the last, X plus Width does not fit an int, so a check on the plain sum could miss it.
    const Rectangle outside[] = {{-1, 0, 2, 2}, {0, 0, 9, 4}, {0, 1, 8, 4}, {0, 0, 0, 1},
                                 {6, 0, 3, 1}, {0x7FFFFFFF, 0, 1, 1}};
    for (const Rectangle& area : outside)
        EXPECT_THROW(bitmap.LockBits(area, ImageLockMode::ReadOnly, PixelFormat::Format4bppIndexed),
                     ArgumentException)
            << area.X << "," << area.Y << " " << area.Width << "x" << area.Height;
    // At 4 bits a pixel, column 1 starts in the middle of a byte, which Scan0 cannot point to.
    EXPECT_THROW(bitmap.LockBits({1, 0, 2, 1}, ImageLockMode::ReadOnly,
                                 PixelFormat::Format4bppIndexed),
                 ArgumentException)
        << "half a byte in";
    EXPECT_THROW(bitmap.LockBits({0, 0, 8, 4}, ImageLockMode::ReadOnly,
                                 PixelFormat::Format8bppIndexed),
                 ArgumentException);
    // None of the refusals left a lock behind.
    BitmapLock lock(bitmap);
}

TEST(HostBitmapLock, UnlocksOnEveryExit) {
    Bitmap bitmap(2, 2, PixelFormat::Format32bppArgb);
    try {
        BitmapLock lock(bitmap);
        throw std::runtime_error("leaving");
    } catch (const std::runtime_error&) {
    }
    // Would throw if the guard had not released its lock while the exception unwound, as a bitmap
    // takes one lock at a time.
    BitmapLock again(bitmap, {1, 1, 1, 1}, ImageLockMode::ReadOnly, PixelFormat::Format32bppArgb);
    EXPECT_EQ(again.Data().Width, 1);
}

TEST(HostBitmap, DisposeIsIdempotentAndEndsUse) {
    Bitmap bitmap(2, 2, PixelFormat::Format32bppArgb);
    bitmap.SetTag("kept");
    {
        BitmapLock lock(bitmap);
        bitmap.Dispose();  // the guard's unlock on a disposed bitmap is harmless
    }
    // A second call has to be harmless; size and tag stay readable afterwards, while locks and
    // pixel reads throw.
    bitmap.Dispose();
    EXPECT_TRUE(bitmap.IsDisposed());
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.Tag(), "kept");
    EXPECT_THROW(BitmapLock{bitmap}, Exception);
    EXPECT_THROW(bitmap.GetPixel(0, 0), Exception);
}

TEST(HostException, ArgumentFailuresAreGeneralFailures) {
    try {
        throw ArgumentException("bad");
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "bad");
    }
    static_assert(std::is_base_of_v<std::runtime_error, Exception>);
}

}  // namespace
