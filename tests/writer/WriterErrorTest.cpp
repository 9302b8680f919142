// Every failure of the writer is an RLE::Error whose kind tells callers what
// went wrong, while its text stays the path, ": " and the message.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>

#include "WriterTestSupport.h"
#include "image/Error.h"
#include "rle/Writer.h"
#include "support/TempDir.h"

namespace {

using RLE::Color;
using RLE::ErrorKind;
using namespace wtest;

// 300 different opaque colours in one row.
Pixels manyColours() {
    std::vector<Color> colors;
    // The largest value, 299 * 97 = 29003, stays far below the alpha byte, so the colours remain
    // opaque, and the constant step keeps them distinct.
    for (std::uint32_t i = 0; i < 300; ++i) colors.push_back(argb(0xFF000000 | i * 97));
    return oneRow(colors);
}

struct ErrorCase {
    const char* name;
    Pixels pixels;
    Options options;
    const char* file;  // inside the test's folder
    ErrorKind kind;
    // Without the path, which is known only once the test has made its temporary folder.
    const char* message;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class WriterError : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(WriterError, CarriesItsKindPathAndMessage) {
    const ErrorCase& c = GetParam();
    vtest::TempDir dir;
    const std::string path = dir.file(c.file);
    const auto image = makeBitmap(c.pixels);
    // Built outside the try block: the error is expected from write(), and one thrown by the
    // constructor would fail the test.
    RLE::Writer writer(*image, path, c.options.type, c.options.dither, c.options.quantize, c.options.depth);
    try {
        writer.write();
        FAIL() << "the write succeeded";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), c.kind);
        EXPECT_EQ(e.name(), path);
        EXPECT_EQ(e.message(), c.message);
        EXPECT_EQ(std::string(e.what()), path + ": " + c.message);
    }
}

const Color red = argb(0xFFFF0000);

// 300 colours do not fit the 256 palette entries unless quantization is on. The last case names a
// folder that does not exist, so creating the file fails.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WriterError,
    ::testing::Values(
        ErrorCase{"store type 4", oneRow({red}), {.type = 4}, "out.rle", ErrorKind::Unsupported,
                  "Unsupported RLE type."},
        ErrorCase{"palette depth 24", oneRow({red}), {.type = 9, .depth = 24}, "out.rle",
                  ErrorKind::Unsupported, "Unsupported RLE palette depth."},
        ErrorCase{"300 colours, exact palette", manyColours(), {.type = 1}, "out.rle", ErrorKind::TooManyColors,
                  "Too many colors in image: full color quantization is needed."},
        ErrorCase{"folder missing", oneRow({red}), {.type = 3}, "missing/out.rle", ErrorKind::Io,
                  "Unable to create file."}),
    [](const auto& info) {
        std::string name = info.param.name;
        // The case names hold spaces and commas, which gtest does not take in test names: "store
        // type 4" becomes "store_type_4". The cast matters because isalnum is undefined for
        // negative values.
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

}  // namespace
