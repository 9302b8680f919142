// Decoding into caller memory: every layout and padded strides give what the
// owning decode gives, and nothing beyond the rows is touched.

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "SampleFiles.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "rle/Reader.h"

namespace {

using RLE::DecodeTarget;
using RLE::PixelLayout;
using vtest::Bytes;

// Runs readInto and the owning read over the same bytes and compares the results pixel by pixel.
// The parameterized tests pair the sample files with the layouts they can take. Buffers are filled
// with this value beforehand, so a byte that still holds it counts as not written. The later tests
// cover refused targets, images without pixels, and a large image whose expected values are
// computed instead of taken from either decode.
constexpr std::uint8_t untouched = 0xA5;

struct IntoCase {
    vtest::SampleFile file;
    PixelLayout layout;
    friend void PrintTo(const IntoCase& c, std::ostream* os) { *os << c.file.name; }
};

std::vector<IntoCase> intoCases() {
    std::vector<IntoCase> cases;
    for (const auto& file : vtest::sampleFiles()) {
        cases.push_back({file, PixelLayout::Bgra8});
        cases.push_back({file, PixelLayout::Rgba8});
        // With position 0, rfind can match only at the start of the name. Type 3 files must not
        // get this layout: readInto refuses it for them as Unsupported.
        if (file.name.rfind("type1", 0) == 0 || file.name.rfind("type9", 0) == 0)
            cases.push_back({file, PixelLayout::IndexedAlpha8});
    }
    return cases;
}

// Whether got, a pixel in the wanted layout, is the owning decode's pixel at
// (x, y): the same bytes, reordered, or an index whose palette entry has that
// colour and mask value (a 16-bit palette may hold one colour twice).
bool samePixel(const std::uint8_t* got, const RLE::Bitmap& image, const RLE::HeaderInfo& info,
               PixelLayout layout, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = image.data.get() + y * image.stride + 4 * x;
    if (layout == PixelLayout::Bgra8) return Bytes(got, got + 4) == Bytes(p, p + 4);
    if (layout == PixelLayout::Rgba8) return Bytes(got, got + 4) == Bytes{p[2], p[1], p[0], p[3]};
    // A transparent pixel must come out as index 0 with alpha 0, whatever colour entry 0 has, so
    // this returns before the palette lookup.
    if (p[3] == 0) return got[0] == 0 && got[1] == 0;
    const std::uint8_t team = image.maskData[y * static_cast<std::uint32_t>(image.maskStride) + x];
    const RLE::Color e = info.palette.at(got[0]);
    // Two alphas are in play: the entry's alpha is the mask value, while the pixel's own opacity
    // is the second byte of the indexed pixel.
    return e.blue == p[0] && e.green == p[1] && e.red == p[2] && e.alpha == team && got[1] == p[3];
}

class DecodeInto : public ::testing::TestWithParam<IntoCase> {};

TEST_P(DecodeInto, EqualsTheOwningDecodeWithPaddedStrides) {
    const IntoCase& c = GetParam();
    const auto image = RLE::Reader("x.rle").read(c.file.bytes);
    const std::uint32_t w = image->width, h = image->height;
    const std::size_t pixelBytes = RLE::bytesPerPixel(c.layout);
    // The extra bytes expose a decoder that steps by row length instead of stride. A Bgra8 image
    // 37 pixels wide gets 37 * 4 + 13 = 161 bytes per row and 44 per mask row.
    const std::size_t stride = w * pixelBytes + 13, maskStride = w + 7;
    Bytes pixels(stride * h, untouched), mask(maskStride * h, untouched);
    const DecodeTarget target{c.layout, pixels.data(), stride, mask.data(), maskStride};
    const RLE::HeaderInfo info = RLE::Reader("x.rle").readInto(c.file.bytes, target);
    ASSERT_EQ(info.width, w);
    ASSERT_EQ(info.height, h);

    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* got = pixels.data() + y * stride + x * pixelBytes;
            ASSERT_TRUE(samePixel(got, *image, info, c.layout, x, y)) << "pixel " << x << "," << y;
            const std::uint8_t maskByte = mask[y * maskStride + x];
            // The target has a mask plane even when the file has no mask; the plane must then keep
            // its fill.
            if (image->hasMask())
                ASSERT_EQ(maskByte, image->maskData[y * static_cast<std::uint32_t>(image->maskStride) + x]);
            else
                ASSERT_EQ(maskByte, untouched) << "a file without a mask wrote one";
        }
        for (std::size_t b = w * pixelBytes; b < stride; ++b)
            ASSERT_EQ(pixels[y * stride + b], untouched) << "row padding written in row " << y;
        for (std::size_t b = w; b < maskStride; ++b)
            ASSERT_EQ(mask[y * maskStride + b], untouched) << "mask padding written in row " << y;
    }
}

TEST_P(DecodeInto, NeedsNoMaskPlane) {
    const IntoCase& c = GetParam();
    // The literals 37 and 23 are the size of the sample images; a sample of another size would
    // need other buffers here.
    const std::size_t stride = 37 * RLE::bytesPerPixel(c.layout);
    Bytes pixels(stride * 23), withoutMask(stride * 23), mask(37 * 23);
    RLE::Reader("x.rle").readInto(c.file.bytes, {c.layout, pixels.data(), stride, mask.data(), 37});
    RLE::Reader("x.rle").readInto(c.file.bytes, {c.layout, withoutMask.data(), stride, nullptr, 0});
    EXPECT_EQ(pixels, withoutMask);
}

std::string caseName(const ::testing::TestParamInfo<IntoCase>& info) {
    // Indexed by the enum's numeric value, so the order must follow that of PixelLayout.
    const char* layouts[] = {"Bgra", "Rgba", "IndexedAlpha"};
    std::string name = info.param.file.name + "_" + layouts[static_cast<int>(info.param.layout)];
    // GoogleTest accepts only letters, digits and underscores in these names. The layout suffix
    // keeps the cases of one file unique.
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Reader, DecodeInto, ::testing::ValuesIn(intoCases()), caseName);

// Empty when the decode succeeds. An exception of another type passes through and fails the
// calling test.
std::optional<RLE::Error> intoFailure(const Bytes& file, const DecodeTarget& target) {
    try {
        RLE::Reader("x.rle").readInto(file, target);
    } catch (const RLE::Error& e) {
        return e;
    }
    return std::nullopt;
}

TEST(DecodeIntoArguments, AreRefusedBeforeAnyPixelIsWritten) {
    const auto files = vtest::sampleFiles();
    // Relies on the order of sampleFiles: a type 3 file first, a type 9 file last.
    const Bytes& type3 = files[0].bytes;
    const Bytes& type9 = files.back().bytes;
    Bytes pixels(37 * 23 * 4, untouched), mask(37 * 23, untouched);
    struct Case {
        const Bytes* file;
        DecodeTarget target;
        RLE::ErrorKind kind;
        const char* message;
    };
    // Each target breaks one rule, so the message shows which check fired. The short strides miss
    // by one byte: 147 where a Bgra8 row needs 148, 73 where an indexed row needs 74, 36 where a
    // mask row needs 37.
    const Case cases[] = {
        {&type3, {PixelLayout::Bgra8, pixels.data(), 37 * 4 - 1, nullptr, 0},
         RLE::ErrorKind::InvalidArgument, "Stride is too short for a row."},
        {&type9, {PixelLayout::IndexedAlpha8, pixels.data(), 37 * 2 - 1, nullptr, 0},
         RLE::ErrorKind::InvalidArgument, "Stride is too short for a row."},
        {&type9, {PixelLayout::Bgra8, pixels.data(), 37 * 4, mask.data(), 36},
         RLE::ErrorKind::InvalidArgument, "Mask stride is too short for a row."},
        {&type3, {PixelLayout::Bgra8, nullptr, 37 * 4, nullptr, 0}, RLE::ErrorKind::InvalidArgument,
         "No pixel memory given."},
        {&type3, {PixelLayout::IndexedAlpha8, pixels.data(), 37 * 2, nullptr, 0},
         RLE::ErrorKind::Unsupported, "Indexed pixels need a paletted store type."},
    };
    for (const Case& c : cases) {
        const auto error = intoFailure(*c.file, c.target);
        ASSERT_TRUE(error) << c.message;
        EXPECT_EQ(error->kind(), c.kind) << c.message;
        EXPECT_EQ(std::string(error->what()), std::string("x.rle: ") + c.message);
    }
    // The cases share these buffers and nothing refills them, so one check after the loop covers
    // them all.
    EXPECT_EQ(pixels, Bytes(pixels.size(), untouched));
    EXPECT_EQ(mask, Bytes(mask.size(), untouched));
}

TEST(DecodeIntoArguments, AnEmptyImageNeedsNoMemory) {
    // With width 0 there is nothing to store, so the null pixel memory refused above is accepted
    // here. The height still comes from the header.
    const Bytes empty = vtest::RleFileBuilder(0, 2, 3).row({}).row({}).bytes();
    const auto info = RLE::Reader("x.rle").readInto(empty, {PixelLayout::Bgra8, nullptr, 0, nullptr, 0});
    EXPECT_EQ(info.height, 2u);
    const Bytes empty9 = vtest::RleFileBuilder(0, 3, 9).row({}).row({}).row({}).bytes();
    EXPECT_EQ(RLE::Reader("x.rle").readInto(empty9, {PixelLayout::IndexedAlpha8, nullptr, 16, nullptr, 16}).height, 3u);
}

}  // namespace

namespace {

// An image beyond the caches (1200 by 1000, 4.8 MB of pixels), decoded in
// blocks: every pixel and mask byte is where it belongs, in both decodes.
TEST(DecodeLarge, EveryRowLandsInItsPlace) {
    constexpr std::uint32_t width = 1200, height = 1000;
    std::vector<RLE::Color> palette;
    // Green equals the index, so no two entries are alike and a wrong index shows as a wrong
    // colour. The casts wrap: entry 37 has blue 37 * 7 = 259, stored as 3.
    for (int i = 0; i < 256; ++i)
        palette.emplace_back(static_cast<std::uint8_t>(i / 2), static_cast<std::uint8_t>(i),
                             static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7));
    vtest::RleFileBuilder file(width, height, 9);
    file.palette32(palette);
    // Row y: y % 50 transparent pixels, a flagged run of 100, then unflagged
    // runs of 127 up to the end of the row.
    auto indexAt = [](std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>(x * 3 + y); };
    for (std::uint32_t y = 0; y < height; ++y) {
        Bytes row{static_cast<std::uint8_t>(y % 50), 0x80 | 100};
        std::uint32_t x = y % 50;
        for (int i = 0; i < 100; ++i, ++x) row.insert(row.end(), {static_cast<std::uint8_t>(x % 32), indexAt(x, y)});
        // The 0 before a count means no transparent pixels precede the run. A count stops at 127
        // because 128 would set the flag bit. Row 0 has 1100 pixels left at x = 100: eight runs of
        // 127 and one of 84.
        while (x < width) {
            const std::uint32_t n = std::min<std::uint32_t>(127, width - x);
            row.insert(row.end(), {0, static_cast<std::uint8_t>(n)});
            for (std::uint32_t i = 0; i < n; ++i, ++x) row.push_back(indexAt(x, y));
        }
        file.row(row);
    }
    const Bytes bytes = file.bytes();
    const auto image = RLE::Reader("x.rle").read(bytes);
    const std::size_t stride = width * 4 + 8, maskStride = width + 3;
    Bytes pixels(stride * height), mask(maskStride * height);
    RLE::Reader("x.rle").readInto(bytes, {PixelLayout::Bgra8, pixels.data(), stride, mask.data(), maskStride});
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            // In row 51 the lead is 1: x = 0 is transparent, x = 1 to 100 take expand5(x % 32),
            // and from x = 101 alpha is 255. Pixel (1, 51) has index 1 * 3 + 51 = 54.
            const std::uint32_t lead = y % 50;
            const RLE::Color e = x < lead ? RLE::Color() : palette[indexAt(x, y)];
            const std::uint8_t alpha = x < lead ? 0 : x < lead + 100 ? static_cast<std::uint8_t>(RLE::Format::expand5(x % 32)) : 255;
            const Bytes want = {e.blue, e.green, e.red, alpha};
            // The owning decode's rows are packed, 4800 bytes apart, while the caller's lie 4808
            // apart.
            const std::uint8_t* owned = image->data.get() + y * width * 4 + x * 4;
            ASSERT_EQ(Bytes(owned, owned + 4), want) << x << "," << y;
            ASSERT_EQ(Bytes(pixels.data() + y * stride + x * 4, pixels.data() + y * stride + x * 4 + 4), want)
                << x << "," << y;
            ASSERT_EQ(image->maskData[y * static_cast<std::uint32_t>(image->maskStride) + x], e.alpha);
            ASSERT_EQ(mask[y * maskStride + x], e.alpha);
        }
}

}  // namespace
