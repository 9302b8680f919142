// The kind, name and message of each reader failure, beside its text.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "image/Error.h"
#include "rle/Reader.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using RLE::ErrorKind;
using vtest::Bytes;
using vtest::RleFileBuilder;

// Decodes from memory under a name with a folder in it, so the tests can see that the error keeps
// the whole name. Returns a copy of the error, or nullopt when the bytes decode. An exception of
// another type passes through and fails the test.
std::optional<RLE::Error> failureOf(const Bytes& bytes) {
    try {
        RLE::Reader("dir/x.rle").read(bytes);
    } catch (const RLE::Error& e) {
        return e;
    }
    return std::nullopt;
}

// GoogleTest finds PrintTo through the argument's type and so prints a case by its name instead of
// dumping its bytes.
struct KindCase {
    const char* name;
    Bytes bytes;
    ErrorKind kind;
    const char* message;
    friend void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }
};

class ReaderErrorKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(ReaderErrorKinds, CarryKindNameAndMessage) {
    const KindCase& c = GetParam();
    const auto error = failureOf(c.bytes);
    // Stops the test here when nothing was thrown, since the lines below dereference the optional.
    ASSERT_TRUE(error) << "no RLE::Error";
    EXPECT_EQ(error->kind(), c.kind);
    EXPECT_EQ(error->name(), "dir/x.rle");
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(std::string(error->what()), std::string("dir/x.rle: ") + c.message);
}

// Cuts the last drop bytes off a copy. drop must not exceed the size, or the unsigned subtraction
// wraps around to a huge length.
Bytes truncated(Bytes bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

// Cases of 0 by 0 pixels have no rows, so their failure comes from the header or the palette. In
// the others a row starts with a count of skipped pixels and a run length: {1, 2} in a row of
// width 2 reaches pixel 3, and {0, 3, 1, 2, 3, 4} promises three pixels of 2 bytes but holds 4 of
// the 6 bytes.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderErrorKinds,
    ::testing::Values(
        KindCase{"ShortFile", Bytes{'R', 'L'}, ErrorKind::InvalidFile, "Invalid RLE file."},
        KindCase{"BadMagic", RleFileBuilder(0, 0, 3).magic("LR").bytes(), ErrorKind::InvalidFile,
                 "Invalid RLE file."},
        KindCase{"StoreType2", RleFileBuilder(0, 0, 2).bytes(), ErrorKind::Unsupported,
                 "Unknown store type."},
        KindCase{"ColorCount255", RleFileBuilder(0, 0, 3).colorCount(255).bytes(),
                 ErrorKind::InvalidFile, "Unexpected number of colors."},
        KindCase{"PaletteType4", RleFileBuilder(0, 0, 9).palette32({}).paletteType(4).bytes(),
                 ErrorKind::Unsupported, "Unknown palette type."},
        KindCase{"EndInsideThePalette", truncated(RleFileBuilder(0, 0, 9).palette32({}).bytes(), 1),
                 ErrorKind::Truncated, "Unexpected end of file."},
        KindCase{"EndInsideARow", RleFileBuilder(3, 1, 3).row({0, 3, 1, 2, 3, 4}).bytes(),
                 ErrorKind::Truncated, "Unexpected end of file."},
        KindCase{"PaletteIndexWithoutPalette", RleFileBuilder(1, 1, 1).row({0, 1, 0}).bytes(),
                 ErrorKind::InvalidFile, "Palette index out of range."},
        KindCase{"SkippedData", RleFileBuilder(1, 1, 6).gapBeforeNextRow({1}).row({0, 1}).bytes(),
                 ErrorKind::InvalidFile, "Skipping data!"},
        KindCase{"RunPastTheWidth", RleFileBuilder(2, 1, 6).row({1, 2}).bytes(),
                 ErrorKind::InvalidFile, "Missing/skipping pixels!"},
        KindCase{"OpacityByte32", RleFileBuilder(1, 1, 8).row({0, 0x81, 32, 0, 0}).bytes(),
                 ErrorKind::InvalidFile, "Alpha too high."},
        KindCase{"ShadowByte16", RleFileBuilder(1, 1, 7).row({0, 0x81, 16}).bytes(),
                 ErrorKind::InvalidFile, "Alpha too low."},
        // The opacity byte comes first in a pixel: an invalid one is reported
        // even when the file ends inside that pixel.
        KindCase{"EndAfterAnInvalidOpacityByte", RleFileBuilder(1, 1, 8).row({0, 0x81, 32, 0}).bytes(),
                 ErrorKind::InvalidFile, "Alpha too high."},
        KindCase{"EndAfterAnInvalidPalettedOpacityByte",
                 RleFileBuilder(1, 1, 9).palette32({}).row({0, 0x81, 40}).bytes(), ErrorKind::InvalidFile,
                 "Alpha too high."},
        KindCase{"EndAfterAValidOpacityByte", RleFileBuilder(1, 1, 8).row({0, 0x81, 31, 0}).bytes(),
                 ErrorKind::Truncated, "Unexpected end of file."},
        KindCase{"WidthBeyondTheStride",
                 [] {
                     // Bytes 6 to 9 hold the width, lowest byte first, so 0x20 in byte 9 adds 0x20
                     // << 24. At 4 bytes a pixel such a row takes 2^31 bytes, one more than a
                     // signed 32-bit number holds. The height stays 0, so the width alone causes
                     // the refusal.
                     Bytes b = RleFileBuilder(0, 0, 3).bytes();
                     b[9] = 0x20;  // width 2^29
                     return b;
                 }(),
                 ErrorKind::TooLarge, "Image too large."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderErrorKind, FileFailuresAreInputOutput) {
    vtest::TempDir dir;
    // A path that does not exist and a path that is a folder must give the same kind and message.
    for (const std::string& path : {dir.file("missing.rle"), dir.path().string()}) {
        try {
            RLE::Reader(path).read();
            // ADD_FAILURE does not return, unlike FAIL, so the second path is still tried after
            // the first one fails.
            ADD_FAILURE() << path << " was read";
        } catch (const RLE::Error& e) {
            EXPECT_EQ(e.kind(), ErrorKind::Io);
            EXPECT_EQ(e.name(), path);
            EXPECT_EQ(e.message(), "Unable to open file.");
        }
    }
}

}  // namespace
