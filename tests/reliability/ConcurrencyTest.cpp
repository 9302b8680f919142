// Separate reads and writes of separate files may run on separate threads:
// the library keeps no shared state. Many jobs run at once on several threads
// must give exactly what they give one after the other. Built under
// ThreadSanitizer in CI, this also catches data races the results do not show.

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "SampleImages.h"
#include "rle/Reader.h"
#include "rle/Writer.h"
#include "support/TempDir.h"

namespace {

constexpr std::size_t jobCount = 96;
constexpr unsigned threadCount = 8;

// Everything a job produced: the file, the decoded record, or the failure.
struct Outcome {
    vtest::Bytes file;
    vtest::Bytes pixels;
    vtest::Bytes mask;
    std::string description;
    std::string failure;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Job i writes its own image with its own options to its own file and reads
// it back; every fourth job then reads a cut copy of that file, which fails.
Outcome runJob(const vtest::TempDir& dir, std::size_t i) {
    const std::vector<vtest::WriteOptions> options = vtest::everyStoreType();
    const vtest::WriteOptions& o = options[i % options.size()];
    const auto image = vtest::sampleImage(40 + static_cast<std::uint32_t>(i % 5) * 70, 6,
                                          static_cast<std::uint32_t>(i), i % 2 == 0);
    const std::string path = dir.file("job-" + std::to_string(i) + ".rle");
    Outcome out;
    try {
        RLE::Writer(*image, path, o.type, o.dithering, o.quantization, o.paletteDepth).write();
        out.file = vtest::readFile(path);
        if (i % 4 == 3) {
            vtest::writeFile(path, vtest::Bytes(out.file.begin(), out.file.end() - 1));
            RLE::Reader(path).read();
        }
        const auto read = RLE::Reader(path).read();
        out.pixels.assign(read->data.get(), read->data.get() + std::size_t{read->height} * read->width * 4);
        if (read->hasMask())
            out.mask.assign(read->maskData.get(),
                            read->maskData.get() + std::size_t{read->height} * static_cast<std::size_t>(read->maskStride));
        out.description = read->description;
    } catch (const std::exception& e) {
        out.failure = e.what();
    }
    return out;
}

TEST(Concurrency, ParallelReadsAndWritesMatchTheSerialRun) {
    vtest::TempDir dir;
    std::vector<Outcome> serial;
    for (std::size_t i = 0; i < jobCount; ++i) serial.push_back(runJob(dir, i));

    std::vector<Outcome> parallel(jobCount);
    std::atomic<std::size_t> nextJob{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < threadCount; ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = nextJob++) < jobCount;) parallel[i] = runJob(dir, i);
        });
    for (std::thread& t : threads) t.join();

    for (std::size_t i = 0; i < jobCount; ++i) {
        SCOPED_TRACE("job " + std::to_string(i));
        EXPECT_EQ(parallel[i].failure, serial[i].failure);
        EXPECT_TRUE(parallel[i] == serial[i]);
        if (i % 4 == 3) EXPECT_NE(serial[i].failure, "") << "a cut file was read";
        else EXPECT_EQ(serial[i].failure, "");
    }
}

}  // namespace
