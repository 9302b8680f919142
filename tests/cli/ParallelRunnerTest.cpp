// The batch runner: every item runs exactly once whatever the number of
// threads (the items start spread over the list), one thread keeps the
// list's order, and a failing item counts alone.

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "ParallelRunner.h"
#include "Progress.h"

namespace {

struct Shape {
    std::size_t count;
    unsigned threads;
};

class RunnerShape : public testing::TestWithParam<Shape> {};

TEST_P(RunnerShape, EveryItemRunsExactlyOnce) {
    const auto [count, threads] = GetParam();
    std::vector<std::atomic<int>> runs(count);
    cli::Progress progress(count, false);
    const auto result = cli::runParallel(count, threads, progress, [&](std::size_t i) {
        ++runs.at(i);
        if (i % 7 == 3) throw std::runtime_error("item fails");
    });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i], 1) << "item " << i;
    std::size_t failing = 0;
    for (std::size_t i = 0; i < count; ++i) failing += i % 7 == 3;
    EXPECT_EQ(result.failed, failing);
    EXPECT_EQ(result.succeeded, count - failing);
}

// Counts around multiples of the thread count, fewer items than threads,
// none at all.
INSTANTIATE_TEST_SUITE_P(Shapes, RunnerShape,
                         testing::Values(Shape{0, 4}, Shape{1, 15}, Shape{3, 15}, Shape{15, 15},
                                         Shape{16, 15}, Shape{29, 15}, Shape{100, 7},
                                         Shape{101, 4}, Shape{1000, 15}, Shape{10, 1}),
                         [](const testing::TestParamInfo<Shape>& info) {
                             return std::to_string(info.param.count) + "_on_" +
                                    std::to_string(info.param.threads);
                         });

TEST(Runner, OneThreadRunsTheItemsInOrder) {
    std::vector<std::size_t> order;
    cli::Progress progress(50, false);
    cli::runParallel(50, 1, progress, [&](std::size_t i) { order.push_back(i); });
    std::vector<std::size_t> expected(50);
    for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

}  // namespace
