// Decode limits: files beyond them are refused with their own kind and
// message; files within them decode as without limits.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "SampleFiles.h"
#include "image/Error.h"
#include "rle/Reader.h"
#include "support/TempDir.h"

namespace {

using RLE::Limits;
using vtest::Bytes;
using vtest::RleFileBuilder;

// A 10 by 10 store type 6 file: 10 rows of 10 shadow pixels.
Bytes tenByTen() {
    // Each row is two bytes, skip 0 and run 10. Shadow pixels carry no bytes of their own here,
    // which keeps the file size easy to work out.
    RleFileBuilder file(10, 10, 6);
    for (int row = 0; row < 10; ++row) file.row({0, 10});
    return file.bytes();
}

// Returns the refusal, or nullopt when the file decodes within the limits.
std::optional<RLE::Error> failureOf(const Bytes& bytes, const Limits& limits) {
    try {
        RLE::Reader("x.rle").read(bytes, limits);
    } catch (const RLE::Error& e) {
        return e;
    }
    return std::nullopt;
}

// The limits are the pixel count first and the input bytes second. A 0 leaves that one unlimited.
struct LimitCase {
    const char* name;
    Limits limits;
    const char* message;  // nullptr: decodes
    friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class ReaderLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReaderLimits, RefuseOnlyBeyondTheLimit) {
    const LimitCase& c = GetParam();
    const Bytes file = tenByTen();
    const auto error = failureOf(file, c.limits);
    if (!c.message) {
        // The streamed what() is evaluated only when the expectation fails, which is when the
        // optional holds an error.
        EXPECT_FALSE(error) << error->what();
        return;
    }
    ASSERT_TRUE(error) << "decoded";
    EXPECT_EQ(error->kind(), RLE::ErrorKind::LimitExceeded);
    EXPECT_EQ(error->name(), "x.rle");
    EXPECT_EQ(error->message(), c.message);
}

// 20 header bytes, a 4-byte table entry for each of 10 rows and 2 bytes for each row make 80. This
// must follow tenByTen() when that changes, as must the 79 written out in the messages.
const std::uint64_t fileSize = 20 + 4 * 10 + 2 * 10;

// Each limit is tried at the exact size, which must pass, and one below it, which must not: 100
// pixels against 100 and 99, 80 bytes against 80 and 79.
INSTANTIATE_TEST_SUITE_P(
    Reader, ReaderLimits,
    ::testing::Values(LimitCase{"None", {}, nullptr},
                      LimitCase{"PixelsAtTheLimit", {100, 0}, nullptr},
                      LimitCase{"PixelsBeyond", {99, 0}, "Image of 10x10 pixels exceeds the limit of 99 pixels."},
                      LimitCase{"BytesAtTheLimit", {0, fileSize}, nullptr},
                      LimitCase{"BytesBeyond", {0, fileSize - 1}, "Input exceeds the limit of 79 bytes."},
                      LimitCase{"BothWithin", {100, fileSize}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReaderLimit, IsCheckedFromTheHeaderAlone) {
    // Rows of 2^31 pixels the file cannot hold: the limit speaks before the rows are looked at.
    Bytes file = RleFileBuilder(1, 1, 3).row({0, 0}).bytes();
    // The width in bytes 6 to 9 becomes 0x1FFFFFFF, or 536870911, one less than the width that
    // ReaderErrorKindTest.cpp expects to be refused as too large. The next line sets the low two
    // height bytes to 65535, and the upper two are still 0 from the height of 1.
    file[6] = 0xFF, file[7] = 0xFF, file[8] = 0xFF, file[9] = 0x1F;
    file[10] = 0xFF, file[11] = 0xFF;
    const auto error = failureOf(file, {1u << 20, 0});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RLE::ErrorKind::LimitExceeded);
    EXPECT_EQ(error->message(), "Image of 536870911x65535 pixels exceeds the limit of 1048576 pixels.");
}

TEST(ReaderLimit, AnInvalidHeaderIsReportedAsBefore) {
    // The header breaks two rules at once, store type 2 and 1000000 pixels against a limit of 10.
    // The store type must be the one reported.
    const auto error = failureOf(RleFileBuilder(1000, 1000, 2).bytes(), {10, 0});
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), "x.rle: Unknown store type.");
}

TEST(ReaderLimit, AFileBeyondTheInputLimitIsRefused) {
    vtest::TempDir dir;
    const std::string path = dir.file("big.rle");
    vtest::writeFile(path, tenByTen());
    // The same 80-byte file through the path overload, at the limit and then one byte below it.
    EXPECT_EQ(RLE::Reader(path).read(RLE::Limits{0, fileSize})->width, 10u);
    try {
        RLE::Reader(path).read(RLE::Limits{0, fileSize - 1});
        FAIL() << "read beyond the limit";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::LimitExceeded);
        EXPECT_EQ(std::string(e.what()), path + ": Input exceeds the limit of 79 bytes.");
    }
}

// The zeros of /dev/zero are no header: refused at once, not read on up to
// the limit. (Streams behind a sound header: StreamBoundTest.cpp.)
TEST(ReaderLimit, AnEndlessStreamWithoutAHeaderIsRefusedAtOnce) {
    try {
        // Reading up to the limit before judging the header would give LimitExceeded instead, so
        // the expected kind shows which check comes first.
        RLE::Reader("/dev/zero").read(RLE::Limits{0, 1u << 20});
        FAIL() << "an endless stream was decoded";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::InvalidFile);
        EXPECT_EQ(std::string(e.what()), "/dev/zero: Invalid RLE file.");
    }
}

TEST(ReaderLimit, TheIntoDecodeKeepsThemToo) {
    Bytes pixels(10 * 10 * 4);
    try {
        // 100 pixels against a limit of 50, with memory that is large enough, so the limit is the
        // only reason to refuse.
        RLE::Reader("x.rle").readInto(tenByTen(), {RLE::PixelLayout::Bgra8, pixels.data(), 40, nullptr, 0},
                                      {50, 0});
        FAIL() << "decoded beyond the limit";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::LimitExceeded);
    }
    // The buffer started as zeros and must still be zeros after the refusal.
    EXPECT_EQ(pixels, Bytes(pixels.size(), 0));
}

}  // namespace
