// The file frame: header, palette block size, row offset table, dataSize, and
// the failures, which must leave an existing target as it was whenever they
// are met before anything is written.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "WriterTestSupport.h"
#include "image/ImageView.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "rle/Reader.h"
#include "rle/Writer.h"
#include "support/TempDir.h"

namespace {

using RLE::Color;
using namespace wtest;

// Compares small encoded images with file bytes spelled out by hand, then checks how the writer
// treats files on disk. header() builds the expected first 20 bytes, and the tests append the
// offset table and rows. The parameterized suites cover images without pixels and requests that
// must be refused before the target is opened. The remaining tests cover width and colour limits,
// replacing a file, and targets that cannot be created or written.
const Color red = argb(0xFFFF0000);
const Color green = argb(0xFF00FF00);
const Color blue = argb(0xFF0000FF);
const Color clear = argb(0);

// Two letters, four 32-bit fields and a 16-bit colour count make 20 bytes, all little-endian.
// dataSize covers the offset table and the rows but not the palette block, as the empty paletted
// cases show with a dataSize of 0.
Bytes header(std::uint32_t dataSize, std::uint32_t width, std::uint32_t height, std::uint32_t type,
             std::uint32_t colorCount) {
    Bytes out = {'R', 'L'};
    vtest::appendLe32(out, dataSize);
    vtest::appendLe32(out, width);
    vtest::appendLe32(out, height);
    vtest::appendLe32(out, type);
    vtest::appendLe16(out, colorCount);
    return out;
}

TEST(WriterFrame, OnePixelFileIsTwentyEightBytes) {
    const Bytes file = writeBytes(oneRow({red}), {.type = 3});
    // dataSize 8 is one 4-byte offset plus a 4-byte row: no transparent pixels, one pixel, and red
    // as 0xF800 with its low byte first.
    EXPECT_EQ(file, cat({header(8, 1, 1, 3, 0), {4, 0, 0, 0}, {0, 1, 0x00, 0xF8}}));
}

TEST(WriterFrame, WritesTheFortyOneByteExampleFromPixels) {
    const Pixels pixels{3, 2, {clear, red, green, blue, blue, clear}, {}};
    // Offsets count from the start of the table: the first row begins at 8, right after the two
    // offsets, and being 6 bytes long puts the second at 14. With 7 bytes in the second row,
    // dataSize is 8 + 6 + 7 = 21.
    const Bytes expected = {0x52, 0x4C, 0x15, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0, 0,
                            0x08, 0, 0, 0, 0x0E, 0, 0, 0,
                            0x01, 0x02, 0x00, 0xF8, 0xE0, 0x07,
                            0x00, 0x02, 0x1F, 0x00, 0x1F, 0x00, 0x01};
    EXPECT_EQ(writeBytes(pixels, {.type = 3}), expected);
}

TEST(WriterFrame, EncodingIntoMemoryTouchesNoFileAndNamesItInMessages) {
    vtest::TempDir dir;
    const std::string path = dir.file("never.rle");
    const auto image = makeBitmap(oneRow({red}));
    EXPECT_EQ(RLE::Writer(*image, path, 3, false, false, 32).writeToMemory().size(), 28u);
    try {
        RLE::Writer(*image, path, 4, false, false, 32).writeToMemory();
        // ADD_FAILURE lets the test go on, so the check that no file exists still runs; FAIL would
        // return here.
        ADD_FAILURE() << "store type 4 was written";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), path + ": Unsupported RLE type.");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

struct EmptyCase {
    const char* name;
    Options options;
    std::uint32_t width, height;
    Bytes expected;  // the whole file, or only its header when a palette block follows
    // Length of the complete file, which also covers a palette block that expected leaves out.
    std::size_t size;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const EmptyCase& c, std::ostream* os) { *os << c.name; }

class WriterEmptyImage : public ::testing::TestWithParam<EmptyCase> {};

TEST_P(WriterEmptyImage, HasOnlyTheFrame) {
    const EmptyCase& c = GetParam();
    const Pixels pixels{c.width, c.height, {}, {}};
    const Bytes file = writeBytes(pixels, c.options);
    EXPECT_EQ(file.size(), c.size);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(c.expected.size())), c.expected);
}

// Without rows a paletted file still has its full palette block: 4 bytes and 256 entries of 4 or 2
// bytes. Without columns the table remains, and its three offsets all point to 12, just past the
// table, as the rows are empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterEmptyImage,
    ::testing::Values(
        EmptyCase{"NoRows", {.type = 8}, 5, 0, header(0, 5, 0, 8, 0), 20},
        EmptyCase{"NoRowsPaletted32", {.type = 9}, 5, 0, header(0, 5, 0, 9, 256), 20 + 4 + 1024},
        EmptyCase{"NoRowsPaletted16", {.type = 1, .depth = 16}, 5, 0, header(0, 5, 0, 1, 256), 20 + 4 + 512},
        EmptyCase{"NoColumns", {.type = 3}, 0, 3,
                  cat({header(12, 0, 3, 3, 0), {12, 0, 0, 0, 12, 0, 0, 0, 12, 0, 0, 0}}), 32}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriterFrame, PaletteDepthMattersOnlyForPalettedTypes) {
    // Depth 24 is refused for types 1 and 9 in the suite below, but type 8 has no palette and must
    // ignore it.
    const Bytes file = writeBytes(oneRow({red}), {.type = 8, .depth = 24});
    EXPECT_EQ(file, cat({header(8, 1, 1, 8, 0), {4, 0, 0, 0}, {0, 1, 0x00, 0xF8}}));
}

Pixels manyColors(std::uint32_t count) {
    Pixels pixels{count, 1, {}, {}};
    // The counter fills the low bytes, so the colours are opaque and distinct, and for the first
    // 256 pixels blue equals the pixel's position.
    for (std::uint32_t i = 0; i < count; ++i) pixels.colors.push_back(argb(0xFF000000 | i));
    return pixels;
}

// Failures met before the file is opened: no file appears, and an existing
// one keeps its bytes.
struct RefusedCase {
    const char* name;
    Options options;
    Pixels pixels;
    const char* message;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class WriterRefuses : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(WriterRefuses, WithoutTouchingTheTarget) {
    const RefusedCase& c = GetParam();
    const auto image = makeBitmap(c.pixels);
    vtest::TempDir dir;
    const std::string fresh = dir.file("fresh.rle");
    const std::string existing = dir.file("existing.rle");
    const Bytes old = {1, 2, 3, 4, 5};
    vtest::writeFile(existing, old);
    // Runs the same refusal on a missing and on an existing target. Both are inspected only after
    // the loop, when the two writes have failed.
    for (const std::string& path : {fresh, existing}) {
        RLE::Writer writer(*image, path, c.options.type, c.options.dither, c.options.quantize,
                           c.options.depth);
        try {
            writer.write();
            FAIL() << "write succeeded";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), path + ": " + c.message);
        }
    }
    EXPECT_FALSE(std::filesystem::exists(fresh));
    EXPECT_EQ(vtest::readFile(existing), old);
}

const char* const unsupportedType = "Unsupported RLE type.";
const char* const unsupportedDepth = "Unsupported RLE palette depth.";
const char* const tooManyColors = "Too many colors in image: full color quantization is needed.";

// TypeBeforeDepth and DepthBeforeColors each break two rules and fix which one is reported. 257
// colours is one more than a palette holds. In the last case 2^30 rows of 4-byte offsets need 2^32
// bytes, just beyond 32 bits, while the width of 0 means no pixels have to be allocated.
INSTANTIATE_TEST_SUITE_P(
    Cases, WriterRefuses,
    ::testing::Values(
        RefusedCase{"Type0", {.type = 0}, oneRow({red}), unsupportedType},
        RefusedCase{"Type2", {.type = 2}, oneRow({red}), unsupportedType},
        RefusedCase{"Type4", {.type = 4}, oneRow({red}), unsupportedType},
        RefusedCase{"Type5", {.type = 5}, oneRow({red}), unsupportedType},
        RefusedCase{"TypeNegative", {.type = -9}, oneRow({red}), unsupportedType},
        RefusedCase{"TypeBeforeDepth", {.type = 2, .depth = 24}, oneRow({red}), unsupportedType},
        RefusedCase{"Type1Depth24", {.type = 1, .depth = 24}, oneRow({red}), unsupportedDepth},
        RefusedCase{"Type9Depth0", {.type = 9, .depth = 0}, oneRow({red}), unsupportedDepth},
        RefusedCase{"DepthBeforeColors", {.type = 9, .depth = 8}, manyColors(300), unsupportedDepth},
        RefusedCase{"Type1TooManyColors", {.type = 1}, manyColors(300), tooManyColors},
        RefusedCase{"Type9TooManyColors", {.type = 9, .dither = true, .depth = 16}, manyColors(257),
                    tooManyColors},
        RefusedCase{"RowTableBeyond32Bits", {.type = 3}, Pixels{0, 1u << 30, {}, {}}, "Image too large."}),
    [](const auto& info) { return std::string(info.param.name); });

// A row wider than any reader takes is refused before a pixel is read: the
// view's one pixel of memory is all there is. Indexed, so that the rows'
// strides fit a 32-bit build's std::ptrdiff_t too.
TEST(WriterFrame, RefusesRowsWiderThanReadersTake) {
    const std::uint8_t pixel = 0;
    const RLE::Color palette[1] = {RLE::Color(0xFF102030u)};
    // Tests the first width past the limit and the largest signed 32-bit value, for paletted types
    // and for type 3.
    for (const std::uint32_t width : {RLE::Format::maxWidth + 1, std::uint32_t{INT32_MAX}})
        for (const int type : {1, 3, 9}) {
            RLE::ImageView view;
            view.width = width;
            view.height = 1;
            view.format = RLE::ViewFormat::Indexed8;
            view.pixels = &pixel;
            view.stride = static_cast<std::ptrdiff_t>(width);
            view.palette = palette;
            view.paletteSize = 1;
            RLE::WriteOptions options;
            options.type = type;
            try {
                RLE::Writer(view, "wide.rle", options).writeToMemory();
                FAIL() << "width " << width << " type " << type << " written";
            } catch (const RLE::Error& e) {
                EXPECT_EQ(e.kind(), RLE::ErrorKind::TooLarge);
                EXPECT_STREQ(e.what(), "wide.rle: Image too large.");
            }
        }
}

TEST(WriterFrame, TwoHundredFiftySixColoursNeedNoQuantization) {
    // The colours are opaque, so both runs start with a transparent count of 0 and a pixel count:
    // 2 + 255 and 2 + 1 bytes, 260 in all.
    const Bytes file = writeBytes(manyColors(256), {.type = 1});
    // Two pixel runs (255 + 1) of one index byte each.
    EXPECT_EQ(rowBytes(file, 0).size(), 2u + 255 + 2 + 1);
    EXPECT_EQ(paletteEntries(file)[4 * 255], 255);  // blue of the last entry
}

TEST(WriterFrame, QuantizationAcceptsAnyNumberOfColours) {
    const Bytes file = writeBytes(manyColors(300), {.type = 9, .quantize = true});
    // Quantization may change colours, so only the width is compared after reading the file back.
    auto image = RLE::Reader("q.rle").read(file);
    EXPECT_EQ(image->width, 300u);
}

TEST(WriterFrame, ReplacesAnExistingFile) {
    vtest::TempDir dir;
    const std::string path = dir.file("out.rle");
    // Longer than the new file, so old bytes left behind at the end would show in the size.
    vtest::writeFile(path, Bytes(500, 7));
    const auto image = makeBitmap(oneRow({red}));
    RLE::Writer(*image, path, 3, false, false, 32).write();
    EXPECT_EQ(vtest::readFile(path).size(), 28u);
}

TEST(WriterFrame, TargetThatCannotBeCreated) {
    vtest::TempDir dir;
    const auto image = makeBitmap(oneRow({red}));
    // One path lies in a folder that does not exist, the other is a folder itself; neither can be
    // opened as a file to write.
    for (const std::string& path : {dir.file("missing/out.rle"), dir.path().string()}) {
        try {
            RLE::Writer(*image, path, 3, false, false, 32).write();
            FAIL() << "write succeeded for " << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), path + ": Unable to create file.");
        }
    }
}

TEST(WriterFrame, FullDiskIsAWriteFailure) {
    const auto image = makeBitmap(oneRow({red, green}));
    for (int type : {3, 9}) {
        try {
            // On Linux /dev/full opens normally and fails on writing. The output is small enough
            // to sit in a buffer, so the error may not appear until the data is flushed, and it
            // must still be reported.
            RLE::Writer(*image, "/dev/full", type, false, false, 32).write();
            FAIL() << "write to a full device succeeded for type " << type;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "/dev/full: Unable to write file.");
        }
    }
}

}  // namespace
