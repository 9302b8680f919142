// Decode limits: files beyond them are refused with their own kind and
// message; files within them decode as without limits.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SampleFiles.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "rle/Reader.h"
#include "support/TempDir.h"

namespace {

using RLE::Limits;
using vtest::Bytes;
using vtest::RleFileBuilder;

// A 10 by 10 store type 6 file: 10 rows of 10 shadow pixels.
Bytes tenByTen() {
    RleFileBuilder file(10, 10, 6);
    for (int row = 0; row < 10; ++row) file.row({0, 10});
    return file.bytes();
}

std::optional<RLE::Error> failureOf(const Bytes& bytes, const Limits& limits) {
    try {
        RLE::Reader("x.rle").read(bytes, limits);
    } catch (const RLE::Error& e) {
        return e;
    }
    return std::nullopt;
}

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
        EXPECT_FALSE(error) << error->what();
        return;
    }
    ASSERT_TRUE(error) << "decoded";
    EXPECT_EQ(error->kind(), RLE::ErrorKind::LimitExceeded);
    EXPECT_EQ(error->name(), "x.rle");
    EXPECT_EQ(error->message(), c.message);
}

const std::uint64_t fileSize = 20 + 4 * 10 + 2 * 10;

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
    file[6] = 0xFF, file[7] = 0xFF, file[8] = 0xFF, file[9] = 0x1F;
    file[10] = 0xFF, file[11] = 0xFF;
    const auto error = failureOf(file, {1u << 20, 0});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), RLE::ErrorKind::LimitExceeded);
    EXPECT_EQ(error->message(), "Image of 536870911x65535 pixels exceeds the limit of 1048576 pixels.");
}

TEST(ReaderLimit, AnInvalidHeaderIsReportedAsBefore) {
    const auto error = failureOf(RleFileBuilder(1000, 1000, 2).bytes(), {10, 0});
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), "x.rle: Unknown store type.");
}

TEST(ReaderLimit, AFileBeyondTheInputLimitIsRefused) {
    vtest::TempDir dir;
    const std::string path = dir.file("big.rle");
    vtest::writeFile(path, tenByTen());
    EXPECT_EQ(RLE::Reader(path).read(RLE::Limits{0, fileSize})->width, 10u);
    try {
        RLE::Reader(path).read(RLE::Limits{0, fileSize - 1});
        FAIL() << "read beyond the limit";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::LimitExceeded);
        EXPECT_EQ(std::string(e.what()), path + ": Input exceeds the limit of 79 bytes.");
    }
}

// An endless stream through a pipe: the bytes given, then zeros until the
// reading end is closed. Returns how many bytes the reader took in all.
template <typename Read>
std::uint64_t endlessStream(const Bytes& head, Read&& read) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("no pipe");
    const auto oldHandler = std::signal(SIGPIPE, SIG_IGN);
    std::uint64_t written = 0;
    std::thread writer([&] {
        std::vector<std::uint8_t> chunk(std::size_t{1} << 16, 0);
        std::copy(head.begin(), head.end(), chunk.begin());
        for (ssize_t got; (got = ::write(fds[1], chunk.data(), chunk.size())) > 0;) {
            written += static_cast<std::uint64_t>(got);
            std::fill_n(chunk.begin(), head.size(), 0);
        }
        ::close(fds[1]);
    });
    read("/dev/fd/" + std::to_string(fds[0]));
    ::close(fds[0]);
    writer.join();
    std::signal(SIGPIPE, oldHandler);
    return written;
}

// A sound header in front of an endless stream: read no further than the
// limit (or the largest file of its picture, had that been smaller); the
// endless zeros of /dev/zero are no header, and refused at once.
TEST(ReaderLimit, AnEndlessStreamIsReadOnlyUpToTheLimit) {
    const Bytes header = RleFileBuilder(1000, 1000, 3).bytes();  // 5 MB at most
    const std::uint64_t taken = endlessStream(Bytes(header.begin(), header.begin() + 20), [](const std::string& path) {
        try {
            RLE::Reader(path).read(RLE::Limits{0, 1u << 20});
            FAIL() << "an endless stream was decoded";
        } catch (const RLE::Error& e) {
            EXPECT_EQ(e.kind(), RLE::ErrorKind::LimitExceeded);
            EXPECT_EQ(std::string(e.what()), path + ": Input exceeds the limit of 1048576 bytes.");
        }
    });
    EXPECT_LT(taken, std::uint64_t{2} << 20);
    try {
        RLE::Reader("/dev/zero").read(RLE::Limits{0, 1u << 20});
        FAIL() << "an endless stream was decoded";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::InvalidFile);
        EXPECT_EQ(std::string(e.what()), "/dev/zero: Invalid RLE file.");
    }
}

// Without an input limit, a stream is read no further than the largest file
// of the picture its header announces: what follows is never read.
TEST(ReaderLimit, AStreamIsReadNoFurtherThanItsHeaderAllows) {
    const Bytes file = tenByTen();
    const std::uint64_t taken = endlessStream(file, [&](const std::string& path) {
        const std::vector<std::uint8_t> bytes = RLE::Reader(path).load();
        EXPECT_EQ(bytes.size(), RLE::Format::largestFileBytes(10, 10));
        EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes.begin()));
        EXPECT_EQ(RLE::Reader(path).read(bytes)->width, 10u);
    });
    EXPECT_LT(taken, std::uint64_t{1} << 20);
}

TEST(ReaderLimit, TheIntoDecodeKeepsThemToo) {
    Bytes pixels(10 * 10 * 4);
    try {
        RLE::Reader("x.rle").readInto(tenByTen(), {RLE::PixelLayout::Bgra8, pixels.data(), 40, nullptr, 0},
                                      {50, 0});
        FAIL() << "decoded beyond the limit";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::LimitExceeded);
    }
    EXPECT_EQ(pixels, Bytes(pixels.size(), 0));
}

}  // namespace
