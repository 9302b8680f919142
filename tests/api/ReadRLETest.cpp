/*
 * Reads RLE files into host bitmaps and checks the pixels, the mask, the tag and the kind of
 * failure a caller sees. A StoreTypeCase holds one row both encoded and decoded; fileOf builds a
 * whole file from it, which the parameterised test writes to a temporary directory and reads back
 * through ReadRLE. The RLEBitmap tests go without a file: they wrap records made by hand and
 * follow the buffers and bitmaps through wrapping, disposal and moves.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ApiTestSupport.h"
#include "api/Corvisk.h"
#include "image/Bitmap.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using namespace Corvisk;
using Host::PixelFormat;
using vtest::Bytes;
using vtest::RleFileBuilder;

// The components are alpha, red, green, blue, but the alpha place carries the team value: entry 0
// decodes to the opaque pixel 0xFF0A141E and puts 7 into the mask.
const std::vector<RLE::Color> teamPalette = {RLE::Color(7, 10, 20, 30), RLE::Color(200, 1, 2, 3),
                                             RLE::Color(0, 255, 128, 0)};

struct StoreTypeCase {
    const char* name;
    std::uint32_t storeType;
    enum { None, Palette32, Palette16 } palette;
    Bytes row;                           // both rows of a 3 by 2 file
    std::vector<std::uint32_t> pixels;   // one row, packed ARGB
    std::vector<std::uint8_t> mask;      // one row; empty when the file has no mask
    const char* tag;
    friend void PrintTo(const StoreTypeCase& c, std::ostream* os) { *os << c.name; }
};

// Both rows get the same bytes, so expected values are given for one row and doubled by twice().
// Only storeType, palette and row are read; the other fields may stay empty. The 16-bit entries
// are 5-6-5 white, red and blue.
Bytes fileOf(const StoreTypeCase& c) {
    RleFileBuilder file(3, 2, c.storeType);
    if (c.palette == StoreTypeCase::Palette32) file.palette32(teamPalette);
    if (c.palette == StoreTypeCase::Palette16) file.palette16({0xFFFF, 0xF800, 0x001F});
    return file.row(c.row).row(c.row).bytes();
}

template <typename T>
std::vector<T> twice(const std::vector<T>& row) {
    std::vector<T> both = row;
    // Copies from row, not from both: a vector must not be given a range of its own elements to
    // insert.
    both.insert(both.end(), row.begin(), row.end());
    return both;
}

class ReadEachStoreType : public ::testing::TestWithParam<StoreTypeCase> {};

TEST_P(ReadEachStoreType, GivesTheImageTheMaskAndTheDescription) {
    const StoreTypeCase& c = GetParam();
    vtest::TempDir dir;
    const std::string path = dir.file("sprite.rle");
    vtest::writeFile(path, fileOf(c));

    RLEBitmap sprite = Vantrel::ReadRLE(path);
    Host::Bitmap& image = sprite.Image();
    EXPECT_EQ(image.PixelFormat(), PixelFormat::Format32bppArgb);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_EQ(image.Tag(), c.tag);
    EXPECT_EQ(vtest::argbPixels(image), twice(c.pixels));

    // An empty expectation means that there must be no mask bitmap at all. A mask of zeros is a
    // different case: type 1 with a 16-bit palette has a mask, and each value in it is 0.
    if (c.mask.empty()) {
        EXPECT_EQ(sprite.Mask(), nullptr);
        return;
    }
    ASSERT_NE(sprite.Mask(), nullptr);
    Host::Bitmap& mask = *sprite.Mask();
    EXPECT_EQ(mask.PixelFormat(), PixelFormat::Format8bppIndexed);
    EXPECT_EQ(mask.Width(), 3);
    EXPECT_EQ(mask.Height(), 2);
    EXPECT_EQ(mask.Tag(), "");
    EXPECT_EQ(vtest::indexBytes(mask), twice(c.mask));
    const std::vector<Host::Color> entries = mask.Palette().Entries;
    // An assertion that ends the test, because the loop below indexes all 256 entries.
    ASSERT_EQ(entries.size(), 256u);
    // The mask's palette is a grey ramp, entry i being the grey i, so a mask value is also its
    // brightness when shown.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(entries[i], Host::Color::FromArgb(255, i, i, i)) << i;
}

// Rows are pairs of a skip count and a run count, each run followed by its data. Type 1's 1, 2, 0,
// 1 skips one pixel, left as 0, then draws entries 0 and 1. In types 7, 8 and 9 a count with the
// high bit set has opacities: 0x81, 10 is one pixel of alpha 10 * 8 + 10 / 4 = 82 (0x52). Type 7
// counts the other way, so 17 gives (32 - 17) * 8 + 15 / 4 = 123 (0x7B) and 20 the lower 0x63.
// 16-bit colours are little-endian: 0x00, 0xF8 is red.
INSTANTIATE_TEST_SUITE_P(
    Api, ReadEachStoreType,
    ::testing::Values(
        StoreTypeCase{"Type1", 1, StoreTypeCase::Palette32, {1, 2, 0, 1},
                      {0, 0xFF0A141E, 0xFF010203}, {0, 7, 200},
                      "type 1 (paletted 32 bit, 256 colors + team color)"},
        StoreTypeCase{"Type1With16BitPalette", 1, StoreTypeCase::Palette16, {0, 3, 0, 1, 2},
                      {0xFFFFFFFF, 0xFFFF0000, 0xFF0000FF}, {0, 0, 0},
                      "type 1 (paletted 16 bit, 256 colors)"},
        StoreTypeCase{"Type3", 3, StoreTypeCase::None, {1, 2, 0x00, 0xF8, 0xE0, 0x07},
                      {0, 0xFFFF0000, 0xFF00FF00}, {}, "type 3 (16 bpp)"},
        StoreTypeCase{"Type6", 6, StoreTypeCase::None, {1, 2}, {0, 0x84000000, 0x84000000}, {},
                      "type 6 (shadow)"},
        StoreTypeCase{"Type7", 7, StoreTypeCase::None, {0, 0x82, 17, 20, 0, 1},
                      {0x7B000000, 0x63000000, 0x84000000}, {}, "type 7 (shadow + alpha)"},
        StoreTypeCase{"Type8", 8, StoreTypeCase::None, {0, 0x81, 10, 0x1F, 0x00, 0, 0x02, 0xE0, 0x07, 0x00, 0xF8},
                      {0x520000FF, 0xFF00FF00, 0xFFFF0000}, {}, "type 8 (16 bpp + alpha)"},
        StoreTypeCase{"Type9", 9, StoreTypeCase::Palette32, {0, 0x81, 16, 1, 0, 0x02, 0, 2},
                      {0x84010203, 0xFF0A141E, 0xFFFF8000}, {200, 7, 0},
                      "type 9 (paletted 32 bit, 256 colors + team color)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadRLE, DecodesBytesTheCallerHoldsUnderTheGivenName) {
    // The row 3, 0 skips all three pixels and draws none, so the two rows decode to six
    // transparent zeros.
    const Bytes bytes = fileOf(StoreTypeCase{"", 3, StoreTypeCase::None, {3, 0}, {}, {}, ""});
    RLEBitmap sprite = Vantrel::ReadRLE("held.rle", bytes);
    EXPECT_EQ(sprite.Image().Tag(), "type 3 (16 bpp)");
    EXPECT_EQ(vtest::argbPixels(sprite.Image()), std::vector<std::uint32_t>(6, 0));

    Bytes broken = bytes;
    // Damages the first byte of the magic. The name given beside the bytes still leads the
    // message, although no such file is opened.
    broken[0] = 'X';
    try {
        Vantrel::ReadRLE("held.rle", broken);
        FAIL() << "a file without the magic was read";
    } catch (const Host::Exception& e) {
        EXPECT_STREQ(e.what(), "held.rle: Invalid RLE file.");
    }
}

TEST(ReadRLE, ReportsTheCodecFailureBehindThePathAsGiven) {
    vtest::TempDir dir;
    // Paths are bytes in the system's encoding and reach the codec unchanged.
    const std::filesystem::path missing = dir.path() / "sp\xC3\xA4te" / "gone.rle";
    try {
        Vantrel::ReadRLE(missing);
        FAIL() << "a missing file was read";
    } catch (const Host::ArgumentException&) {
        // Handlers are tried in order, so this one stands before the general Host::Exception
        // handler to tell the two failures apart.
        FAIL() << "a codec failure came back as an argument failure";
    } catch (const Host::Exception& e) {
        EXPECT_EQ(std::string(e.what()), missing.string() + ": Unable to open file.");
    }
}

TEST(ReadRLE, LetsTheHostLayersRefusalPassUnchanged) {
    // The codec accepts an image without columns; a host bitmap cannot have none.
    const Bytes empty = RleFileBuilder(0, 2, 3).row({}).row({}).bytes();
    EXPECT_THROW(Vantrel::ReadRLE("empty.rle", empty), Host::ArgumentException);
}

// A record made here, so the test knows where its buffers are.
std::unique_ptr<RLE::Bitmap> recordWithMask(std::int32_t stride, std::uint32_t height = 2) {
    // The trailing parentheses zero the buffer. The cast comes before the multiplication, so the
    // size is computed in std::size_t.
    RLE::auto_array<unsigned char> data(new unsigned char[static_cast<std::size_t>(stride) * height]());
    // The record is one pixel wide, so of the 4 bytes in each mask row only the first is a mask
    // value.
    RLE::auto_array<unsigned char> mask(new unsigned char[4 * height]());
    return std::make_unique<RLE::Bitmap>(1, height, RLE::PixelFormat::Argb32Bpp, std::move(data),
                                         stride, std::move(mask), 4, "made here");
}

TEST(RLEBitmap, WrapsTheRecordsBuffersSoWritesLandInThem) {
    auto record = recordWithMask(4);
    // The raw pointers are taken before the record is moved into the sprite; afterwards record is
    // null.
    unsigned char* pixels = record->data.get();
    unsigned char* maskBytes = record->maskData.get();
    RLEBitmap sprite(std::move(record));

    sprite.Image().SetPixel(0, 1, Host::Color::FromArgb(0x11223344u));
    // Row 1 starts at byte 4, and pixels lie in memory as blue, green, red, alpha: 0x11223344 puts
    // 0x44 at byte 4 and 0x11 at byte 7.
    EXPECT_EQ(pixels[4], 0x44);
    EXPECT_EQ(pixels[7], 0x11);
    const Host::BitmapLock lock(*sprite.Mask(), Host::ImageLockMode::WriteOnly);
    EXPECT_EQ(lock.Data().Scan0, maskBytes);
    static_cast<unsigned char*>(lock.Data().Scan0)[4] = 9;
    EXPECT_EQ(maskBytes[4], 9);
    EXPECT_EQ(sprite.Image().Tag(), "made here");
}

TEST(RLEBitmap, ReleasesTheMaskWhenTheImageCannotBeWrapped) {
    // The mask is wrapped first; the image's stride is not a multiple of 4.
    // The sanitizer build checks that both bitmaps' buffers are freed once.
    EXPECT_THROW(RLEBitmap(recordWithMask(6)), Host::ArgumentException);
}

TEST(RLEBitmap, ShowsAnIndexedRecordWithItsPalette) {
    // Three indices and one byte of padding up to the stride of 4; indexBytes leaves the padding
    // out.
    RLE::auto_array<unsigned char> data(new unsigned char[4]{2, 0, 1, 0});
    RLE::auto_array<RLE::Color> palette(new RLE::Color[3]{RLE::Color(0xFF000001u), RLE::Color(0x80000002u),
                                                          RLE::Color(0x00000003u)});
    RLEBitmap sprite(std::make_unique<RLE::Bitmap>(3, 1, RLE::PixelFormat::Indexed8Bpp, std::move(data), 4,
                                                   std::move(palette), 3, "indexed"));
    EXPECT_EQ(sprite.Image().PixelFormat(), PixelFormat::Format8bppIndexed);
    EXPECT_EQ(sprite.Mask(), nullptr);
    EXPECT_EQ(vtest::indexBytes(sprite.Image()), (std::vector<std::uint8_t>{2, 0, 1}));
    const std::vector<Host::Color> expected = {Host::Color::FromArgb(0xFF000001u), Host::Color::FromArgb(0x80000002u),
                                               Host::Color::FromArgb(0x00000003u)};
    // The palette keeps its three entries, with their alpha, and is not filled up to 256 as a
    // mask's is.
    EXPECT_EQ(sprite.Image().Palette().Entries, expected);
}

TEST(RLEBitmap, DisposeTwiceKeepsTheSameDisposedBitmaps) {
    RLEBitmap sprite(recordWithMask(4));
    // Taken before disposal to show that the accessors still return the same objects afterwards,
    // only marked as disposed.
    Host::Bitmap* image = &sprite.Image();
    Host::Bitmap* mask = sprite.Mask();
    sprite.Dispose();
    sprite.Dispose();
    EXPECT_EQ(&sprite.Image(), image);
    EXPECT_EQ(sprite.Mask(), mask);
    EXPECT_TRUE(image->IsDisposed());
    EXPECT_TRUE(mask->IsDisposed());
    // The braces matter: with parentheses the statement would declare a pointer named image and
    // lock nothing.
    EXPECT_THROW(Host::BitmapLock{*image}, Host::Exception);
}

TEST(RLEBitmap, MovesItsBitmapsAndDisposesWhatItReplaces) {
    RLEBitmap first(recordWithMask(4));
    Host::Bitmap* image = &first.Image();
    RLEBitmap moved(std::move(first));
    // Moving a sprite hands over the bitmap object itself, so a pointer to it taken earlier stays
    // valid.
    EXPECT_EQ(&moved.Image(), image);

    // Made 3 rows high, so that the height of 2 checked at the end can only come from the sprite
    // moved in.
    RLEBitmap target(recordWithMask(4, 3));
    target = std::move(moved);
    EXPECT_EQ(&target.Image(), image);
    EXPECT_FALSE(image->IsDisposed());
    EXPECT_EQ(target.Image().Height(), 2);
}

}  // namespace
