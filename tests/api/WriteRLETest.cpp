/*
 * Tests writing of sprites through the host-facing API, from the option values to the bytes in the
 * file. Bitmaps are filled with counting bytes or a few known colours, written by WriteRLE or
 * EncodeRLE, and then read back or compared with what RLE::Writer gives for a record copied by
 * toUnmanagedBitmap. Refusals are checked for their exact text, for leaving files alone and for
 * leaving the bitmaps unlocked. A bitmap has to be unlocked before it is handed to a write, which
 * is why direct access to its bytes stays in short scopes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/Corvisk.h"
#include "api/ToUnmanagedBitmap.h"
#include "rle/Writer.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using namespace Corvisk;
using Host::Color;
using Host::PixelFormat;
using vtest::Bytes;

// Type 9 with 32-bit palette entries gives the mask back on reading, which the mask tests here
// depend on. Dithering and quantization are off, so colours that fit the palette come back
// exactly.
const RLEExportOptions type9(RLEType::Type9, false, false, false, RLEPaletteDepth::Depth32Bpp);

// Fills the bitmap's rows, padding included, with bytes counting up from first.
void fillRows(Host::Bitmap& bitmap, std::uint8_t first) {
    // The lock ends with this function, so the caller can pass the bitmap to a write straight
    // away.
    const Host::BitmapLock lock(bitmap, Host::ImageLockMode::WriteOnly);
    auto* bytes = static_cast<std::uint8_t*>(lock.Data().Scan0);
    // Counting runs over the stride and not the width. A 6x3 mask with stride 8 filled from 100
    // holds 100 to 123, so row 1 starts at 108. Values wrap after 255.
    for (int i = 0; i < lock.Data().Stride * lock.Data().Height; ++i)
        bytes[i] = static_cast<std::uint8_t>(first + i);
}

TEST(RLEExportOptions, StoresEachArgumentInTheFieldOfItsName) {
    // Default options carry store type 0, which is no real type: WriteRLE refuses it, as
    // PassesTheWritersOwnRefusalOn shows.
    const RLEExportOptions none;
    EXPECT_EQ(static_cast<int>(none.Type), 0);
    EXPECT_EQ(static_cast<int>(none.PaletteDepth), 0);
    EXPECT_FALSE(none.UseDithering || none.UseQuantization || none.UseTeamColor);

    struct Case {
        RLEType type;
        bool dithering, quantization, teamColor;
        RLEPaletteDepth depth;
    };
    // Each case sets one flag of the three, so two flags swapped in the constructor would show up
    // as a value in the wrong field.
    for (const Case& c : {Case{RLEType::Type9, true, false, false, RLEPaletteDepth::Depth16Bpp},
                          Case{RLEType::Type1, false, true, false, RLEPaletteDepth::Depth32Bpp},
                          Case{RLEType::Type7, false, false, true, RLEPaletteDepth::Depth32Bpp}}) {
        const RLEExportOptions o(c.type, c.dithering, c.quantization, c.teamColor, c.depth);
        EXPECT_EQ(o.Type, c.type);
        EXPECT_EQ(o.UseDithering, c.dithering);
        EXPECT_EQ(o.UseQuantization, c.quantization);
        EXPECT_EQ(o.UseTeamColor, c.teamColor);
        EXPECT_EQ(o.PaletteDepth, c.depth);
    }
    // The enum values are cast to int and given to RLE::Writer as they are, so their numbers have
    // to equal the type and the depth in bits.
    EXPECT_EQ(static_cast<int>(RLEType::Type9), 9);
    EXPECT_EQ(static_cast<int>(RLEPaletteDepth::Depth16Bpp), 16);
}

// Size and format from which a test bitmap is made.
struct Shape {
    int width, height;
    PixelFormat format;
};

// One refused write: the image, the mask if there is one, and the exact message expected. An empty
// mask means that a null pointer is passed.
struct RefusalCase {
    const char* name;
    Shape image;
    std::optional<Shape> mask;
    const char* message;
    // GoogleTest finds this by its name and prints the case's name instead of the raw bytes of the
    // struct.
    friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedWrite : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedWrite, ReportsItsMessageAndTouchesNoFile) {
    const RefusalCase& c = GetParam();
    // The bitmaps are made once and used for both paths below. Had the first refusal left one
    // locked, the second write would fail with another message.
    Host::Bitmap image(c.image.width, c.image.height, c.image.format);
    std::optional<Host::Bitmap> mask;
    if (c.mask) mask.emplace(c.mask->width, c.mask->height, c.mask->format);
    vtest::TempDir dir;
    const std::filesystem::path fresh = dir.path() / "fresh.rle";
    const std::filesystem::path existing = dir.path() / "existing.rle";
    const Bytes before = {1, 2, 3};
    vtest::writeFile(existing, before);

    // One path has no file and the other holds three bytes. A refusal that came only after opening
    // the output would create the first or empty the second.
    for (const auto& path : {fresh, existing}) {
        try {
            Vantrel::WriteRLE(image, mask ? &*mask : nullptr, path, type9);
            // FAIL returns from the test at once, so the catch clause deals with what WriteRLE
            // itself throws.
            FAIL() << "the write was not refused";
        } catch (const Host::Exception& e) {
            // These messages have no path in front, unlike the refusals that come from the writer.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(vtest::readFile(existing), before);
    // Both bitmaps were unlocked again.
    const Host::BitmapLock imageLock(image);
    // This lock lives for this one statement; the image's lock lasts until the test ends.
    if (mask) const Host::BitmapLock maskLock(*mask);
}

constexpr const char* maskFormat = "Unsupported pixel format for mask.";
constexpr const char* maskSize = "Mask size does not match image size.";
constexpr const char* imageFormat = "Unsupported image format.";
// An image shape that is accepted, so in the cases that use it only the mask can be at fault.
constexpr Shape argb{3, 2, PixelFormat::Format32bppArgb};

// The mask's format is checked first: with a 24-bit image and an ARGB mask the mask's message
// wins. A mask one row or one column short is refused, while a larger one is allowed, as
// ReadsOnlyTheTopLeftOfALargerMask shows. The case names become part of the test names, so they
// must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Api, RefusedWrite,
    ::testing::Values(
        RefusalCase{"ArgbMask", argb, Shape{3, 2, PixelFormat::Format32bppArgb}, maskFormat},
        RefusalCase{"OneBitMask", argb, Shape{3, 2, PixelFormat::Format1bppIndexed}, maskFormat},
        RefusalCase{"MaskCheckedBeforeImage", {3, 2, PixelFormat::Format24bppRgb},
                    Shape{3, 2, PixelFormat::Format32bppArgb}, maskFormat},
        RefusalCase{"MaskWithFewerRows", argb, Shape{3, 1, PixelFormat::Format8bppIndexed}, maskSize},
        RefusalCase{"NarrowerMask", argb, Shape{2, 2, PixelFormat::Format8bppIndexed}, maskSize},
        RefusalCase{"Rgb24", {3, 2, PixelFormat::Format24bppRgb}, std::nullopt, imageFormat},
        RefusalCase{"Rgb32", {3, 2, PixelFormat::Format32bppRgb}, std::nullopt, imageFormat},
        RefusalCase{"PArgb32", {3, 2, PixelFormat::Format32bppPArgb}, std::nullopt, imageFormat},
        RefusalCase{"Indexed1", {3, 2, PixelFormat::Format1bppIndexed}, std::nullopt, imageFormat},
        RefusalCase{"Indexed4", {3, 2, PixelFormat::Format4bppIndexed}, std::nullopt, imageFormat},
        RefusalCase{"Rgb565", {3, 2, PixelFormat::Format16bppRgb565}, std::nullopt, imageFormat},
        RefusalCase{"Rgb555WithMask", {3, 2, PixelFormat::Format16bppRgb555},
                    Shape{3, 2, PixelFormat::Format8bppIndexed}, imageFormat}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteRLE, PassesTheWritersOwnRefusalOn) {
    // The image itself is acceptable; the two refusals come from the options and from the path.
    Host::Bitmap image(2, 2, PixelFormat::Format32bppArgb);
    vtest::TempDir dir;
    const std::string path = dir.file("defaults.rle");
    try {
        Vantrel::WriteRLE(image, nullptr, path, RLEExportOptions());
        FAIL() << "store type 0 was written";
    } catch (const Host::Exception& e) {
        // The writer's refusals begin with the output path, and so does the failure to create the
        // file below.
        EXPECT_EQ(std::string(e.what()), path + ": Unsupported RLE type.");
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    // The folder is not created on the way: a path into a missing one fails when the file is
    // created.
    const std::filesystem::path nowhere = dir.path() / "no folder" / "x.rle";
    try {
        Vantrel::WriteRLE(image, nullptr, nowhere, type9);
        FAIL() << "a file was written into a missing folder";
    } catch (const Host::Exception& e) {
        EXPECT_EQ(std::string(e.what()), nowhere.string() + ": Unable to create file.");
    }
}

TEST(WriteRLE, LetsTheHostLayersFailurePassUnchanged) {
    Host::Bitmap image(2, 2, PixelFormat::Format32bppArgb);
    Host::Bitmap mask(2, 2, PixelFormat::Format8bppIndexed);
    vtest::TempDir dir;
    const std::string path = dir.file("disposed.rle");
    // The mask goes first, so the first turn has a live image with a disposed mask. In the second
    // turn both are disposed. Done the other way round, the mask alone would never be tested.
    for (Host::Bitmap* disposed : {&mask, &image}) {
        disposed->Dispose();
        try {
            Vantrel::WriteRLE(image, &mask, path, type9);
            FAIL() << "a disposed bitmap was written";
        } catch (const Host::Exception& e) {
            // The bitmap raises this failure itself, so no path is put in front of the text.
            EXPECT_STREQ(e.what(), "The bitmap has been disposed.");
        }
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(WriteRLE, ReadsOnlyTheTopLeftOfALargerMask) {
    Host::Bitmap image(2, 2, PixelFormat::Format32bppArgb);
    // Four different opaque colours, so each pixel is stored as visible and keeps its mask value.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) image.SetPixel(x, y, Color::FromArgb(255, 10 * x, 10 * y, 5));
    Host::Bitmap mask(7, 3, PixelFormat::Format8bppIndexed);
    fillRows(mask, 1);  // rows of stride 8: 1..8, 9..16, 17..24
    vtest::TempDir dir;
    const std::string path = dir.file("larger-mask.rle");
    Vantrel::WriteRLE(image, &mask, path, type9);
    RLEBitmap back = Vantrel::ReadRLE(path);
    ASSERT_NE(back.Mask(), nullptr);
    // Pixel (x, y) takes mask byte y * 8 + x, which holds 1 + y * 8 + x. Row 1 therefore gives 9
    // and 10; stepping by the image's width would give 3 and 4.
    EXPECT_EQ(vtest::indexBytes(*back.Mask()), (std::vector<std::uint8_t>{1, 2, 9, 10}));
}

TEST(WriteRLE, IgnoresUseTeamColor) {
    Host::Bitmap image(5, 3, PixelFormat::Format32bppArgb);
    Host::Bitmap mask(5, 3, PixelFormat::Format8bppIndexed);
    fillRows(image, 1);
    fillRows(mask, 40);
    vtest::TempDir dir;
    // Both writes of a type differ in teamColor alone, so equal files mean that the flag has no
    // effect, even with a mask present.
    for (RLEType type : {RLEType::Type1, RLEType::Type3, RLEType::Type6, RLEType::Type7,
                         RLEType::Type8, RLEType::Type9}) {
        std::vector<Bytes> files;
        for (bool teamColor : {false, true}) {
            // to_string turns the flag into 0 or 1, which gives two names. Every type overwrites
            // them, so the bytes are collected directly after each write.
            const std::string path = dir.file("team" + std::to_string(teamColor) + ".rle");
            Vantrel::WriteRLE(image, &mask, path,
                              RLEExportOptions(type, true, true, teamColor, RLEPaletteDepth::Depth32Bpp));
            files.push_back(vtest::readFile(path));
        }
        EXPECT_EQ(files[0], files[1]) << static_cast<int>(type);
    }
}

TEST(ToUnmanagedBitmap, CopiesAnIndexedImageWithItsPaddedRowsAndAShortPalette) {
    Host::Bitmap image(5, 2, PixelFormat::Format8bppIndexed);
    fillRows(image, 0);
    // Only three entries are set. The record still has room for 256, with the rest zero, and
    // colorCount keeps the real number.
    image.SetPalette({{Color::FromArgb(0xFF102030u), Color::FromArgb(0x80405060u), Color::FromArgb(0x01020304u)}});
    Host::Bitmap mask(6, 3, PixelFormat::Format8bppIndexed);
    fillRows(mask, 100);

    const auto record = toUnmanagedBitmap(image, &mask);
    EXPECT_EQ(record->width, 5u);
    EXPECT_EQ(record->height, 2u);
    EXPECT_EQ(record->format, RLE::PixelFormat::Indexed8Bpp);
    // Five one-byte pixels are padded to a row of 8. The loop below reads 2 * 8 = 16 bytes, so a
    // wrong stride has to stop the test first.
    ASSERT_EQ(record->stride, 8);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(record->data[i], i) << "padding comes along";
    EXPECT_EQ(record->colorCount, 3);
    // The palette keeps its alpha as given: 0x80 is not made opaque.
    EXPECT_EQ(record->palette[1].argb(), 0x80405060u);
    EXPECT_EQ(record->palette[2].argb(), 0x01020304u);
    for (std::uint32_t i = 3; i < 256; ++i) EXPECT_EQ(record->palette[i].argb(), 0u) << i;
    // The larger mask keeps its own stride and rows.
    ASSERT_EQ(record->maskStride, 8);
    // A 6x3 mask has 3 rows of 8 bytes, 24 in all, although the image needs only 2 rows of 5.
    for (int i = 0; i < 24; ++i) EXPECT_EQ(record->maskData[i], 100 + i);
    EXPECT_EQ(record->description, "");
}

TEST(ToUnmanagedBitmap, CopiesAnArgbImageWithOrWithoutMask) {
    Host::Bitmap image(3, 2, PixelFormat::Format32bppArgb);
    fillRows(image, 7);
    Host::Bitmap mask(3, 2, PixelFormat::Format8bppIndexed);
    fillRows(mask, 50);

    const auto plain = toUnmanagedBitmap(image, nullptr);
    EXPECT_EQ(plain->format, RLE::PixelFormat::Argb32Bpp);
    // Three pixels of 4 bytes fill a row of 12 exactly, so there is no padding. The last of the 24
    // bytes is 7 + 23 = 30.
    EXPECT_EQ(plain->stride, 12);
    EXPECT_FALSE(plain->hasMask());
    EXPECT_EQ(plain->maskData.get(), nullptr);
    EXPECT_EQ(plain->palette.get(), nullptr);
    // The temporary Bytes lives until the end of the whole expression, so its pointer is still
    // valid while memcmp reads it.
    EXPECT_EQ(std::memcmp(plain->data.get(), static_cast<const void*>(Bytes{7, 8, 9, 10}.data()), 4), 0);
    EXPECT_EQ(plain->data[23], 30);

    const auto masked = toUnmanagedBitmap(image, &mask);
    ASSERT_EQ(masked->maskStride, 4);
    // Byte 7 is the padding at the end of the second row of 4, and it is copied too: 50 + 7 = 57.
    EXPECT_EQ(masked->maskData[7], 57);
}

TEST(WriteRLE, WritesAnIndexedImageWithAShortPalette) {
    // Width 5 gives padded rows; index 3 lies beyond the palette of 3 entries.
    Host::Bitmap image(5, 2, PixelFormat::Format8bppIndexed);
    image.SetPalette({{Color::FromArgb(0xFF102030u), Color::FromArgb(0xFF405060u), Color::FromArgb(0u)}});
    {
        // The lock is kept in a block of its own so that it is released before WriteRLE locks the
        // image.
        const Host::BitmapLock lock(image, Host::ImageLockMode::WriteOnly);
        auto* bytes = static_cast<std::uint8_t*>(lock.Data().Scan0);
        // Two rows of 8 bytes match the stride of an image 5 wide. The 9s are padding; they must
        // not show up as pixels.
        const std::uint8_t rows[2][8] = {{0, 1, 2, 3, 0, 9, 9, 9}, {1, 1, 0, 0, 2, 9, 9, 9}};
        std::memcpy(bytes, rows, sizeof rows);
    }
    vtest::TempDir dir;
    const std::string path = dir.file("indexed.rle");
    Vantrel::WriteRLE(image, nullptr, path, type9);

    RLEBitmap back = Vantrel::ReadRLE(path);
    const std::uint32_t a = 0xFF102030u, b = 0xFF405060u;
    // Indices 0, 1, 2, 3, 0 become a, b, 0, 0, a. Index 2 is the transparent entry and index 3 has
    // no entry, and both come back as 0.
    EXPECT_EQ(vtest::argbPixels(back.Image()), (std::vector<std::uint32_t>{a, b, 0, 0, a, b, b, a, a, 0}));
}

// A type 9 file with a team-coloured palette, opacities and transparent runs.
Bytes teamColouredFile() {
    // The first component of each entry is the team colour. The values 7, 200 and 0 return as mask
    // bytes in the test after this.
    const std::vector<RLE::Color> palette = {RLE::Color(7, 10, 20, 30), RLE::Color(200, 1, 2, 3),
                                             RLE::Color(0, 255, 128, 0)};
    return vtest::RleFileBuilder(4, 3, 9)
        .palette32(palette)
        .row({0, 0x81, 16, 1, 0, 0x03, 0, 2, 1})
        .row({2, 0x02, 1, 1})
        .row({0, 0x84, 31, 2, 3, 0, 8, 1, 20, 1})
        .bytes();
}

TEST(WriteRLE, ReadThenWriteKeepsPixelsAndMask) {
    vtest::TempDir dir;
    const std::string first = dir.file("first.rle");
    const std::string second = dir.file("second.rle");
    vtest::writeFile(first, teamColouredFile());

    RLEBitmap read = Vantrel::ReadRLE(first);
    ASSERT_NE(read.Mask(), nullptr);
    Vantrel::WriteRLE(read.Image(), read.Mask(), second, type9);

    RLEBitmap again = Vantrel::ReadRLE(second);
    // Pixels and masks are compared, not the files' bytes: what must survive the trip is the
    // picture, not how it was packed.
    EXPECT_EQ(vtest::argbPixels(again.Image()), vtest::argbPixels(read.Image()));
    ASSERT_NE(again.Mask(), nullptr);
    EXPECT_EQ(vtest::indexBytes(*again.Mask()), vtest::indexBytes(*read.Mask()));
    // The literal values keep the test from passing when both reads go wrong in the same way.
    EXPECT_EQ(vtest::indexBytes(*again.Mask()),
              (std::vector<std::uint8_t>{200, 7, 0, 200, 0, 0, 200, 200, 0, 7, 200, 200}));
}

TEST(WriteRLE, WritesWhatWasChangedThroughTheImage) {
    vtest::TempDir dir;
    const std::string path = dir.file("sprite.rle");
    vtest::writeFile(path, teamColouredFile());
    {
        // The sprite is written back to the path it was read from, so reading must not keep the
        // file open.
        RLEBitmap sprite = Vantrel::ReadRLE(path);
        // 0x0A141E is red 10, green 20, blue 30, the colour of the file's first palette entry, so
        // no new colour is introduced.
        sprite.Image().SetPixel(0, 1, Color::FromArgb(0xFF0A141Eu));
        Vantrel::WriteRLE(sprite.Image(), sprite.Mask(), path, type9);
    }
    RLEBitmap changed = Vantrel::ReadRLE(path);
    EXPECT_EQ(changed.Image().GetPixel(0, 1).ToArgb(), 0xFF0A141Eu);
}

// WriteRLE encodes the locked bitmaps in place; the bytes are those the
// writer gives for the copied record, and both bitmaps are unlocked after.
TEST(WriteRLE, WritesWhatTheWriterWritesForTheCopiedRecord) {
    Host::Bitmap indexed(7, 3, PixelFormat::Format8bppIndexed);
    // Rows of 8 bytes counting from 1 give the last row the pixels 17 to 23. The palette has 20
    // entries, so indices 20 to 23 lie beyond it and that path is compared too.
    fillRows(indexed, 1);
    Host::ColorPalette palette;
    // The product wraps modulo 2^32 from i = 16 on, which is well defined for unsigned numbers.
    // Entry 0 is fully transparent.
    for (std::uint32_t i = 0; i < 20; ++i) palette.Entries.push_back(Color::FromArgb(0x11335577u * i));
    indexed.SetPalette(palette);
    Host::Bitmap argb(7, 3, PixelFormat::Format32bppArgb);
    fillRows(argb, 5);
    // Larger than the image in both directions, so both ways of writing must step through it by
    // its own stride.
    Host::Bitmap mask(9, 4, PixelFormat::Format8bppIndexed);
    fillRows(mask, 100);

    vtest::TempDir dir;
    const std::string viaApi = dir.file("api.rle");
    const std::string viaWriter = dir.file("writer.rle");
    for (Host::Bitmap* image : {&indexed, &argb})
        for (Host::Bitmap* maskOrNone : {&mask, static_cast<Host::Bitmap*>(nullptr)})
            for (const RLEExportOptions& options :
                 {RLEExportOptions(RLEType::Type9, true, true, false, RLEPaletteDepth::Depth32Bpp),
                  RLEExportOptions(RLEType::Type1, false, true, false, RLEPaletteDepth::Depth16Bpp),
                  RLEExportOptions(RLEType::Type8, true, false, false, RLEPaletteDepth::Depth32Bpp)}) {
                Vantrel::WriteRLE(*image, maskOrNone, viaApi, options);
                // The record is a copy made after the first write, so WriteRLE must also have left
                // the bitmaps' bytes as they were.
                const auto record = toUnmanagedBitmap(*image, maskOrNone);
                // The writer has no parameter for UseTeamColor, which is why that option cannot
                // change the file.
                RLE::Writer(*record, viaWriter, static_cast<int>(options.Type), options.UseDithering,
                            options.UseQuantization, static_cast<int>(options.PaletteDepth))
                    .write();
                EXPECT_EQ(vtest::readFile(viaApi), vtest::readFile(viaWriter))
                    << "type " << static_cast<int>(options.Type) << (maskOrNone ? " with mask" : "");
            }
}

// An indexed bitmap may serve as its own mask: it is locked once.
TEST(WriteRLE, AnIndexedBitmapCanBeItsOwnMask) {
    Host::Bitmap image(4, 2, PixelFormat::Format8bppIndexed);
    fillRows(image, 0);
    image.SetPalette({{Color::FromArgb(0xFF102030u), Color::FromArgb(0xFF405060u), Color::FromArgb(0xFF708090u),
                       Color::FromArgb(0xFFA0B0C0u)}});
    vtest::TempDir dir;
    const std::string path = dir.file("own-mask.rle");
    Vantrel::WriteRLE(image, &image, path, type9);
    RLEBitmap back = Vantrel::ReadRLE(path);
    ASSERT_NE(back.Mask(), nullptr);
    // The bytes count from 0 to 7 in two rows of 4, and the palette has four entries. Row 0 keeps
    // its indices as mask values; indices 4 to 7 have no entry, so those pixels are transparent
    // and their mask comes back as 0.
    EXPECT_EQ(vtest::indexBytes(*back.Mask()), (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 0, 0, 0}));
    const Host::BitmapLock relocked(image);  // unlocked again
}

// The bytes in memory are the file's bytes, and refusals carry the name given.
TEST(EncodeRLE, GivesTheBytesWriteRLEWritesAndNamesItsOutputInMessages) {
    vtest::TempDir dir;
    const std::string path = dir.file("sprite.rle");
    vtest::writeFile(path, teamColouredFile());
    RLEBitmap sprite = Vantrel::ReadRLE(path);
    const std::string copy = dir.file("copy.rle");
    Vantrel::WriteRLE(sprite.Image(), sprite.Mask(), copy, type9);
    // The name given here is only a label for messages, and no file of that name is needed.
    EXPECT_EQ(Vantrel::EncodeRLE(sprite.Image(), sprite.Mask(), "sprite", type9),
              vtest::readFile(copy));

    try {
        Vantrel::EncodeRLE(sprite.Image(), nullptr, "out.rle", RLEExportOptions());
        FAIL() << "store type 0 was accepted";
    } catch (const Host::Exception& e) {
        EXPECT_STREQ(e.what(), "out.rle: Unsupported RLE type.");
    }
}

}  // namespace
