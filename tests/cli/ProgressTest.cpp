// The progress bar of a batch: how far, how fast and how long still, the
// last two once there is something to measure; and only on a terminal.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "Progress.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Moment {
    std::size_t done;
    std::size_t total;
    std::chrono::nanoseconds elapsed;
    std::string shown;  // after the bar itself
};

class ProgressMoment : public testing::TestWithParam<Moment> {};

TEST_P(ProgressMoment, TellsRateAndTimeLeft) {
    const Moment& m = GetParam();
    const std::string text = cli::progressText(m.done, m.total, m.elapsed);
    ASSERT_EQ(text.front(), '[') << text;
    EXPECT_EQ(text.substr(text.find(']') + 2), m.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, ProgressMoment,
    testing::Values(
        // Nothing done yet: no rate to tell.
        Moment{0, 300, seconds(5), "0/300"},
        Moment{30, 300, seconds(1), "30/300, 30 files/s, 0:09 left"},
        Moment{1, 3, seconds(4), "1/3, 0.2 files/s, 0:08 left"},
        // Rounded up: files remain, so never "0:00 left".
        Moment{999, 1000, seconds(1), "999/1000, 999 files/s, 0:01 left"},
        Moment{100, 4000, seconds(100), "100/4000, 1.0 files/s, 1:05:00 left"},
        Moment{10, 70, milliseconds(10000), "10/70, 1.0 files/s, 1:00 left"},
        // Done: the count alone, just before the bar is cleared.
        Moment{300, 300, seconds(9), "300/300"}));

TEST(Progress, BarFillsWithTheShareDone) {
    const std::string bar = std::string("[").append(10, '#').append(30, '.').append("]");
    EXPECT_EQ(cli::progressText(1, 4, seconds(1)).substr(0, 42), bar);
}

// The bar is drawn with the clock it was given, only when asked to show.
TEST(Progress, DrawsOnlyWhenShown) {
    auto now = std::chrono::steady_clock::time_point{};
    const auto clock = [&] { return now; };
    for (const bool shown : {true, false}) {
        testing::internal::CaptureStderr();
        {
            cli::Progress progress(4, shown, clock);
            now += seconds(2);
            progress.advance();
            progress.finish();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        if (shown)
            EXPECT_NE(err.find("1/4, 0.5 files/s, 0:06 left"), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
    }
}

}  // namespace
