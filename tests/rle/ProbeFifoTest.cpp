// The probe on a FIFO (POSIX systems only): it reads no more than it needs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "SampleFiles.h"
#include "rle/Reader.h"
#include "support/TempDir.h"

namespace {

using vtest::Bytes;

// A pipe whose writing end stays open: a probe that read beyond what it needs
// would wait for bytes that never come; one that stops in time leaves the
// rest in the pipe.
TEST(ProbeFile, ReadsNoMoreThanTheHeaderAndPalette) {
    vtest::TempDir dir;
    const std::string fifo = dir.file("sprite.rle");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const auto& sample : vtest::sampleFiles()) {
        const int pipe = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(pipe, 0);
        ASSERT_EQ(::write(pipe, sample.bytes.data(), sample.bytes.size()),
                  static_cast<ssize_t>(sample.bytes.size()));
        auto probed = std::async(std::launch::async, [&] { return RLE::Reader(fifo).probe(); });
        if (probed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ::close(pipe);  // ends the wait
            probed.wait();
            FAIL() << sample.name << ": the probe waited for more bytes";
        }
        const RLE::HeaderInfo info = probed.get();
        EXPECT_EQ(info.width, 37u) << sample.name;
        Bytes rest(sample.bytes.size());
        const ssize_t left = ::read(pipe, rest.data(), rest.size());
        ::close(pipe);
        const bool palette = info.colorCount != 0;
        const std::size_t used = 20 + (palette ? 4 + std::size_t(info.paletteDepth / 8) * 256 : 0);
        EXPECT_EQ(left, static_cast<ssize_t>(sample.bytes.size() - used)) << sample.name;
    }
}

}  // namespace
