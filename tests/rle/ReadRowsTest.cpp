// Decoding picked rows: each is the full decode's row, rows not picked are
// never read, and a huge image costs what its picked rows cost.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "SampleFiles.h"
#include "image/Error.h"
#include "rle/Reader.h"
#include "support/RleFileBuilder.h"

namespace {

using RLE::DecodeTarget;
using RLE::PixelLayout;
using vtest::Bytes;

class ReadRows : public ::testing::TestWithParam<vtest::SampleFile> {};

TEST_P(ReadRows, EachPickedRowIsTheFullDecodesRow) {
    const auto image = RLE::Reader("x.rle").read(GetParam().bytes);
    const std::uint32_t w = image->width, h = image->height;
    if (h == 0) return;
    // Backwards, repeated, the last and the first.
    const std::vector<std::uint32_t> picks{h - 1, h / 2, h / 2, 0};
    const std::size_t stride = std::size_t{w} * 4 + 8;
    Bytes pixels(stride * picks.size(), 0xA5), mask(std::size_t{w + 3} * picks.size(), 0xA5);
    const DecodeTarget target{PixelLayout::Bgra8, pixels.data(), stride, mask.data(), w + 3};
    const RLE::HeaderInfo info = RLE::Reader("x.rle").readRows(GetParam().bytes, picks, target);
    EXPECT_EQ(info.width, w);
    for (std::size_t i = 0; i < picks.size(); ++i) {
        const std::uint8_t* want = image->data.get() + picks[i] * image->stride;
        EXPECT_EQ(std::memcmp(pixels.data() + i * stride, want, std::size_t{w} * 4), 0) << picks[i];
        EXPECT_EQ(pixels[i * stride + w * 4], 0xA5);  // nothing beyond the row
        if (!info.hasMask) continue;
        const std::uint8_t* wantMask = image->maskData.get() + picks[i] * image->maskStride;
        EXPECT_EQ(std::memcmp(mask.data() + i * (w + 3), wantMask, w), 0) << picks[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, ReadRows, ::testing::ValuesIn(vtest::sampleFiles()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Row 1 of three is broken (its runs overrun the width), and the table's
// entries need not follow each other: picking around it decodes.
TEST(ReadRowsOnly, RowsNotPickedAreNeitherReadNorChecked) {
    const Bytes file = vtest::RleFileBuilder(2, 3, 3)
                           .row({0, 2, 0x1F, 0x00, 0xE0, 0x07})
                           .row({9, 9})
                           .row({1, 1, 0x00, 0xF8})
                           .bytes();
    Bytes pixels(2 * 8);
    const std::vector<std::uint32_t> picks{2, 0};
    RLE::Reader("x.rle").readRows(file, picks, {PixelLayout::Rgba8, pixels.data(), 8});
    EXPECT_EQ(pixels, (Bytes{0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 0, 255, 0, 255}));
    EXPECT_THROW(RLE::Reader("x.rle").readRows(file, std::vector<std::uint32_t>{1},
                                                {PixelLayout::Rgba8, pixels.data(), 8}),
                 RLE::Error);
}

TEST(ReadRowsOnly, RefusesRowsBeyondTheImageAndStartsBeyondTheFile) {
    const Bytes file = vtest::RleFileBuilder(1, 2, 3).row({1, 0}).row({1, 0}).rowOffsets({8, 900}).bytes();
    Bytes pixels(4);
    const DecodeTarget target{PixelLayout::Rgba8, pixels.data(), 4};
    const auto kindOf = [&](std::uint32_t row) -> std::optional<RLE::ErrorKind> {
        try {
            RLE::Reader("x.rle").readRows(file, std::vector<std::uint32_t>{row}, target);
        } catch (const RLE::Error& e) {
            return e.kind();
        }
        return std::nullopt;
    };
    EXPECT_EQ(kindOf(0), std::nullopt);
    EXPECT_EQ(kindOf(1), RLE::ErrorKind::Truncated);
    EXPECT_EQ(kindOf(2), RLE::ErrorKind::InvalidArgument);
}

// A type 9 file of 13000 x 13000 whose rows are one transparent run each
// (what a file of 2 bytes a row can claim): a few picked rows take a few rows
// of memory and time, not the 676 MB of the whole image.
TEST(ReadRowsOnly, AHugeImageCostsItsPickedRows) {
    constexpr std::uint32_t side = 13000;
    vtest::RleFileBuilder builder(side, side, 9);
    builder.palette32({RLE::Color(255, 10, 20, 30)});
    // 50 runs of 255 transparent pixels, 249 more, one opaque pixel.
    Bytes row;
    for (int run = 0; run < 50; ++run) row.insert(row.end(), {255, 0});
    row.insert(row.end(), {249, 0x01, 0x00});
    for (std::uint32_t y = 0; y < side; ++y) builder.row(row);
    const Bytes file = builder.bytes();
    Bytes pixels(std::size_t{side} * 4 * 3);
    const std::vector<std::uint32_t> picks{0, 6500, side - 1};
    RLE::Reader("x.rle").readRows(file, picks, {PixelLayout::Rgba8, pixels.data(), std::size_t{side} * 4});
    for (std::size_t i = 0; i < picks.size(); ++i) {
        const std::uint8_t* last = pixels.data() + (i + 1) * side * 4 - 4;
        EXPECT_EQ(Bytes(last, last + 4), (Bytes{10, 20, 30, 255}));
    }
}

// A stride near SIZE_MAX reaches the second row by wrapping around to
// memory before the first: refused before anything is written, for the rows
// of the image and for picked rows alike.
TEST(ReadRowsOnly, StridesThatWrapAroundAreRefused) {
    const Bytes file = vtest::RleFileBuilder(2, 2, 9)
                           .palette32({RLE::Color(0, 1, 2, 3)})
                           .row({0, 2, 0, 0})
                           .row({0, 2, 0, 0})
                           .bytes();
    Bytes pixels(64, 0xA5), mask(64, 0xA5);
    const std::vector<std::uint32_t> picks{0, 1};
    struct Layout {
        std::size_t stride, maskStride;
    };
    for (const Layout layout : {Layout{SIZE_MAX, 2}, Layout{SIZE_MAX - 7, 2}, Layout{std::size_t{PTRDIFF_MAX} + 1, 2},
                                Layout{8, SIZE_MAX}}) {
        SCOPED_TRACE(layout.stride);
        const DecodeTarget target{PixelLayout::Rgba8, pixels.data() + 32, layout.stride, mask.data() + 32,
                                  layout.maskStride};
        const auto kindOf = [](auto&& decode) -> std::optional<RLE::ErrorKind> {
            try {
                decode();
            } catch (const RLE::Error& e) {
                return e.kind();
            }
            return std::nullopt;
        };
        EXPECT_EQ(kindOf([&] { RLE::Reader("x.rle").readInto(file, target); }), RLE::ErrorKind::InvalidArgument);
        EXPECT_EQ(kindOf([&] { RLE::Reader("x.rle").readRows(file, picks, target); }),
                  RLE::ErrorKind::InvalidArgument);
        EXPECT_EQ(pixels, Bytes(64, 0xA5));
        EXPECT_EQ(mask, Bytes(64, 0xA5));
    }
}

}  // namespace
