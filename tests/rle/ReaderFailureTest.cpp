/*
 * Feeds the RLE reader malformed files and checks the exact text of the exception, which is the
 * name given to the reader, a colon and the message. RleFileBuilder makes the bytes, and
 * withHeaderField patches the header afterwards where a size is to disagree with the rest of the
 * file. failure() turns the outcome of a read into a string, so the case table and the loop over
 * truncated files judge it in the same way. Reads from disk are tested apart, since there the path
 * and the opening of the file matter too.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "rle/Reader.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using RLE::Color;
using vtest::Bytes;
using vtest::RleFileBuilder;

// The message of a failed read of these bytes under the name "dir/x.rle".
std::string failure(const Bytes& bytes) {
    try {
        RLE::Reader("dir/x.rle").read(bytes);
    } catch (const std::exception& e) {
        // Any standard exception counts here, whatever its type; only the text is compared.
        return e.what();
    }
    // Has no name prefix, so it cannot equal an expected message. The prefix test also relies on
    // it to confirm that a whole file decodes.
    return "(no failure)";
}

// Overwrites bytes in place, so the file keeps its length and its other fields. The field must lie
// inside the bytes, since nothing checks the range. Offset 6 is the width and 10 the height, both
// four bytes, little-endian.
Bytes withHeaderField(Bytes bytes, std::size_t offset, std::initializer_list<std::uint8_t> field) {
    std::copy(field.begin(), field.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
}

// 20 header bytes, a 4-byte row table and 6 row bytes make 30. The row is a transparent run of 0,
// then two 16-bit pixels. NineteenBytes cuts it one byte short of a full header.
const Bytes valid3 = RleFileBuilder(2, 1, 3).row({0, 2, 1, 0, 2, 0}).bytes();

struct FailureCase {
    const char* name;
    Bytes bytes;
    const char* message;
    friend void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }
};

class ReaderFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReaderFailures, ReportPathAndMessage) {
    EXPECT_EQ(failure(GetParam().bytes), std::string("dir/x.rle: ") + GetParam().message);
}

// The Beats cases pin the order of the header checks: magic, store type, color count. One zero gap
// byte is allowed, so TwoGapBytes fails although both are zero. In RowStartsBeforeThePosition the
// first row fills bytes 8 and 9, but the second claims to start at 9. In
// BorrowedBytesCompleteTheRow the first row has 1 of 2 pixels, takes the next row's first byte as
// a transparent run of 1 and ends at 11, past the second row's start at 10. Width 0x1FFFFFFF
// passes the stride check, at 2147483644 bytes, and fails for want of data.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderFailures,
    ::testing::Values(
        FailureCase{"NineteenBytes", Bytes(valid3.begin(), valid3.begin() + 19), "Invalid RLE file."},
        FailureCase{"BadMagic", RleFileBuilder(0, 0, 3).magic("LR").bytes(), "Invalid RLE file."},
        FailureCase{"BadMagicBeatsBadType", RleFileBuilder(0, 0, 2).magic("XX").colorCount(5).bytes(),
                    "Invalid RLE file."},
        FailureCase{"UnknownStoreType", RleFileBuilder(0, 0, 2).bytes(), "Unknown store type."},
        FailureCase{"BadTypeBeatsBadCount", RleFileBuilder(0, 0, 2).colorCount(255).bytes(),
                    "Unknown store type."},
        FailureCase{"ColorCount255", RleFileBuilder(0, 0, 3).colorCount(255).bytes(),
                    "Unexpected number of colors."},
        FailureCase{"PaletteType4", RleFileBuilder(0, 0, 9).palette32({}).paletteType(4).bytes(),
                    "Unknown palette type."},
        FailureCase{"PaletteIndexWithoutPalette", RleFileBuilder(1, 1, 1).row({0, 1, 0}).bytes(),
                    "Palette index out of range."},
        FailureCase{"NonZeroGapByte", RleFileBuilder(1, 1, 6).gapBeforeNextRow({1}).row({0, 1}).bytes(),
                    "Skipping data!"},
        FailureCase{"TwoGapBytes", RleFileBuilder(1, 1, 6).gapBeforeNextRow({0, 0}).row({0, 1}).bytes(),
                    "Skipping data!"},
        FailureCase{"RowStartsBeforeThePosition",
                    RleFileBuilder(1, 2, 6).row({0, 1}).row({0, 1}).rowOffsets({8, 9}).bytes(),
                    "Skipping data!"},
        FailureCase{"TransparentRunPastTheWidth", RleFileBuilder(2, 1, 6).row({3}).bytes(),
                    "Missing/skipping pixels!"},
        FailureCase{"PixelRunPastTheWidth", RleFileBuilder(2, 1, 6).row({1, 2}).bytes(),
                    "Missing/skipping pixels!"},
        FailureCase{"Type8OpacityByte32", RleFileBuilder(1, 1, 8).row({0, 0x81, 32, 0, 0}).bytes(),
                    "Alpha too high."},
        FailureCase{"Type9OpacityByte32",
                    RleFileBuilder(1, 1, 9).palette32({Color(0u)}).row({0, 0x81, 32, 0}).bytes(),
                    "Alpha too high."},
        FailureCase{"Type7ShadowByte16", RleFileBuilder(1, 1, 7).row({0, 0x81, 16}).bytes(),
                    "Alpha too low."},
        FailureCase{"Type7ShadowByte33", RleFileBuilder(1, 1, 7).row({0, 0x81, 33}).bytes(),
                    "Alpha too high."},
        FailureCase{"EndInsideThePalette",
                    [] {
                        // With height 0 nothing follows the palette, so the byte removed is its
                        // last.
                        Bytes b = RleFileBuilder(0, 0, 9).palette32({}).bytes();
                        b.resize(b.size() - 1);
                        return b;
                    }(),
                    "Unexpected end of file."},
        FailureCase{"EndInsideTheTable", RleFileBuilder(1, 2, 6).rowOffsets({8}).bytes(),
                    "Unexpected end of file."},
        FailureCase{"EndInsideARow", RleFileBuilder(3, 1, 3).row({0, 3, 1, 2, 3, 4}).bytes(),
                    "Unexpected end of file."},
        FailureCase{"RowOfZeroRunsRunsOutOfBytes", RleFileBuilder(300, 1, 3).row({0, 0, 0, 0}).bytes(),
                    "Unexpected end of file."},
        // A short row borrows the next row's bytes as further runs of its own.
        FailureCase{"BorrowedBytesCompleteTheRow",
                    RleFileBuilder(2, 2, 6).row({0, 1}).row({1, 1}).bytes(), "Skipping data!"},
        FailureCase{"BorrowedBytesOverrunTheRow",
                    RleFileBuilder(2, 2, 6).row({0, 1}).row({0, 2}).bytes(), "Missing/skipping pixels!"},
        FailureCase{"BorrowedByteIsAnInvalidShadow",
                    RleFileBuilder(2, 2, 7).row({0, 0x81, 20}).row({0, 0x81, 5}).bytes(),
                    "Alpha too low."},
        FailureCase{"WidthBeyondTheStride",
                    withHeaderField(RleFileBuilder(0, 0, 3).bytes(), 6, {0x00, 0x00, 0x00, 0x20}),
                    "Image too large."},
        FailureCase{"TableOfBillionsOfRows",
                    withHeaderField(RleFileBuilder(1, 0, 3).bytes(), 10, {0xFF, 0xFF, 0xFF, 0xFF}),
                    "Unexpected end of file."},
        FailureCase{"RowsThatCannotFitTheFile",
                    withHeaderField(RleFileBuilder(1, 1, 3).rowOffsets({4}).bytes(), 6,
                                    {0xFF, 0xFF, 0xFF, 0x1F}),
                    "Unexpected end of file."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderFailure, FileErrorsCarryThePathAsGiven) {
    vtest::TempDir dir;
    const std::string missing = dir.file("no such.rle");
    // Demands the throw, and a type that is or derives from std::runtime_error, so the block below
    // has only the text left to check.
    EXPECT_THROW(RLE::Reader(missing).read(), std::runtime_error);
    try {
        RLE::Reader(missing).read();
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), missing + ": Unable to open file.");
    }
    try {
        RLE::Reader(dir.path().string()).read();
        ADD_FAILURE() << "a folder was read";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), dir.path().string() + ": Unable to open file.");
    }
    const std::string bad = dir.file("bad.rle");
    // A 1 by 1 file without row bytes: store type 4 must be reported before that lack is noticed.
    RleFileBuilder(1, 1, 4).writeTo(bad);
    try {
        RLE::Reader(bad).read();
        ADD_FAILURE() << "store type 4 was read";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), bad + ": Unknown store type.");
    }
}

// Valid files of every store type: every shorter prefix must fail with a message.
std::vector<Bytes> validFiles() {
    // The 300-wide row needs a visible run of 0 between two transparent runs, because one count
    // byte reaches only 255: 255 + 0 + 10 + 35 = 300. No file has trailing bytes, so losing even
    // the last byte cuts a row short.
    const std::vector<Color> palette = {Color(9, 1, 2, 3), Color(0, 4, 5, 6)};
    return {
        RleFileBuilder(4, 2, 1).palette32(palette).row({1, 2, 0, 1, 1}).row({0, 4, 1, 1, 0, 0}).bytes(),
        RleFileBuilder(3, 2, 3).row({0, 3, 1, 2, 3, 4, 5, 6}).row({3}).bytes(),
        RleFileBuilder(300, 1, 6).row({255, 0, 10, 35}).bytes(),
        RleFileBuilder(3, 2, 7).row({0, 0x81, 20, 0, 0x02}).row({1, 0x82, 17, 32}).bytes(),
        RleFileBuilder(2, 2, 8).row({0, 0x81, 5, 1, 2, 0, 1, 3, 4}).row({2}).bytes(),
        RleFileBuilder(3, 1, 9).palette16({0x1234}).row({0, 0x82, 4, 0, 30, 0, 0, 1, 0}).bytes(),
    };
}

TEST(ReaderFailure, EveryPrefixOfAValidFileFailsCleanly) {
    for (const Bytes& file : validFiles()) {
        // If the whole file did not decode, a failing prefix would prove nothing about the cut.
        ASSERT_EQ(failure(file), "(no failure)");
        for (std::size_t size = 0; size < file.size(); ++size) {
            const std::string message = failure(Bytes(file.begin(), file.begin() + size));
            // Below 20 bytes the header is incomplete and the file counts as invalid; from 20 on
            // the data ends early. Any other message would blame the content, though each byte
            // that is left is valid.
            EXPECT_TRUE(message == "dir/x.rle: Invalid RLE file." ||
                        message == "dir/x.rle: Unexpected end of file.")
                << "prefix of " << size << " bytes: " << message;
        }
    }
}

}  // namespace
