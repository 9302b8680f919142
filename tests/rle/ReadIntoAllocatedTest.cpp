// Decoding in one pass into memory the caller allocates for the header:
// the memory is asked for once, only after every refusal check() makes, and
// the pixels are those of decoding into memory allocated beforehand.

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "SampleFiles.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "rle/Reader.h"

namespace {

using RLE::DecodeTarget;
using RLE::HeaderInfo;
using RLE::Limits;
using RLE::PixelLayout;
using vtest::Bytes;
using vtest::RleFileBuilder;

// Planes sized from a header, as a caller allocates them.
struct Planes {
    Bytes pixels, mask;
    DecodeTarget allocate(const HeaderInfo& header, PixelLayout layout) {
        const std::size_t stride = header.width * RLE::bytesPerPixel(layout);
        pixels.assign(stride * header.height, 0xA5);
        if (header.hasMask) mask.assign(std::size_t{header.width} * header.height, 0xA5);
        return {layout, pixels.data(), stride, header.hasMask ? mask.data() : nullptr, header.width};
    }
};

class ReadIntoAllocated : public ::testing::TestWithParam<vtest::SampleFile> {};

TEST_P(ReadIntoAllocated, AsksOnceForTheHeaderItReturnsAndDecodesAsIntoMemoryGivenBefore) {
    const Bytes& file = GetParam().bytes;
    for (const PixelLayout layout : {PixelLayout::Bgra8, PixelLayout::Rgba8}) {
        Planes allocated;
        int calls = 0;
        std::optional<HeaderInfo> asked;
        const HeaderInfo info = RLE::Reader("x.rle").readInto(
            file,
            [&](const HeaderInfo& header) {
                ++calls;
                asked = header;
                return allocated.allocate(header, layout);
            });
        ASSERT_EQ(calls, 1);
        EXPECT_EQ(info.width, asked->width);
        EXPECT_EQ(info.height, asked->height);
        EXPECT_EQ(info.description, asked->description);
        EXPECT_EQ(info.palette, asked->palette);
        EXPECT_EQ(info.hasMask, asked->hasMask);

        const HeaderInfo checked = RLE::Reader("x.rle").probe(file);
        EXPECT_EQ(info.description, checked.description);
        EXPECT_EQ(info.palette, checked.palette);
        Planes before;
        RLE::Reader("x.rle").readInto(file, before.allocate(checked, layout));
        EXPECT_EQ(allocated.pixels, before.pixels);
        EXPECT_EQ(allocated.mask, before.mask);
    }
}

INSTANTIATE_TEST_SUITE_P(Reader, ReadIntoAllocated, ::testing::ValuesIn(vtest::sampleFiles()),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == '-') ch = '_';
                             return name;
                         });

struct Refusal {
    const char* name;
    Bytes file;
    Limits limits;
};

std::string failureText(const std::function<void()>& read) {
    try {
        read();
    } catch (const RLE::Error& e) {
        return e.what();
    }
    return "(no failure)";
}

// Each refusal is the one check() gives, and no memory was asked for.
TEST(ReadIntoAllocatedRefusals, ComeBeforeTheMemoryIsAskedFor) {
    // A 37 by 23 file cut after its row table and 5 row bytes, fewer than
    // its 23 rows take at least.
    Bytes cut = vtest::sampleFiles().front().bytes;
    cut.resize(RLE::Format::headerSize + 4 * 23 + 5);
    Bytes claimsBillionRows = RleFileBuilder(4, 1, 3).row({0, 4, 1, 2, 3, 4, 5, 6, 7, 8}).bytes();
    claimsBillionRows[13] = 0x40;  // height 2^30: a row table the file cannot hold
    const Refusal refusals[] = {
        {"magic", RleFileBuilder(4, 1, 3).magic("PN").row({0, 0}).bytes(), {}},
        {"store type", RleFileBuilder(4, 1, 2).row({0, 0}).bytes(), {}},
        {"pixel limit", RleFileBuilder(40, 30, 3).row({40}).bytes(), {100, 0}},
        {"input limit", RleFileBuilder(4, 1, 3).row({4}).bytes(), {0, 10}},
        {"row table", claimsBillionRows, {}},
        {"rows the bytes cannot hold", cut, {}},
    };
    for (const Refusal& r : refusals) {
        bool asked = false;
        const std::string text = failureText([&] {
            RLE::Reader("x.rle").readInto(
                r.file,
                [&](const HeaderInfo&) -> DecodeTarget {
                    asked = true;
                    return {};
                },
                r.limits);
        });
        EXPECT_FALSE(asked) << r.name;
        EXPECT_EQ(text, failureText([&] { RLE::Reader("x.rle").read(r.file, r.limits); })) << r.name;
        EXPECT_NE(text, "(no failure)") << r.name;
    }
}

// Memory too small for the header is refused before a pixel is written, as
// by readInto with a target given beforehand.
TEST(ReadIntoAllocatedRefusals, MemoryTooSmallForTheHeaderIsRefusedUnwritten) {
    const Bytes file = vtest::sampleFiles().front().bytes;
    Bytes pixels(37 * 23 * 4, 0xA5);
    const std::string text = failureText([&] {
        RLE::Reader("x.rle").readInto(file, [&](const HeaderInfo& header) {
            return DecodeTarget{PixelLayout::Bgra8, pixels.data(), header.width * 4 - 1, nullptr, 0};
        });
    });
    EXPECT_EQ(text, "x.rle: Stride is too short for a row.");
    EXPECT_EQ(pixels, Bytes(pixels.size(), 0xA5));
}

}  // namespace
