// Streams behind a sound header, fed through a pipe by a thread: read no
// further than the input limit or the largest file of the header's picture.
// POSIX systems with threads only.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "SampleFiles.h"
#include "image/Error.h"
#include "rle/Format.h"
#include "rle/Reader.h"

namespace {

using vtest::Bytes;
using vtest::RleFileBuilder;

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
// limit (or the largest file of its picture, had that been smaller).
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
}

// Without an input limit, a stream is read no further than the largest file
// of the picture its header announces: what follows is never read.
TEST(ReaderLimit, AStreamIsReadNoFurtherThanItsHeaderAllows) {
    RleFileBuilder builder(10, 10, 6);
    for (int row = 0; row < 10; ++row) builder.row({0, 10});
    const Bytes file = builder.bytes();
    const std::uint64_t taken = endlessStream(file, [&](const std::string& path) {
        const std::vector<std::uint8_t> bytes = RLE::Reader(path).load();
        EXPECT_EQ(bytes.size(), RLE::Format::largestFileBytes(10, 10));
        EXPECT_TRUE(std::equal(file.begin(), file.end(), bytes.begin()));
        EXPECT_EQ(RLE::Reader(path).read(bytes)->width, 10u);
    });
    EXPECT_LT(taken, std::uint64_t{1} << 20);
}

}  // namespace
