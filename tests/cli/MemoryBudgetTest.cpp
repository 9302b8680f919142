// The batch's memory budget: shares that fit run side by side, one that
// does not waits for the others, and one beyond the whole budget runs alone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "MemoryBudget.h"

namespace {

using namespace std::chrono_literals;

// Whether reserve(bytes) returns while `held` is still held.
bool reservesBeside(cli::MemoryBudget& budget, std::uint64_t held, std::uint64_t bytes) {
    std::atomic<bool> got{false};
    std::thread second;
    bool beside = false;
    {
        const auto first = budget.reserve(held);
        second = std::thread([&] {
            const auto share = budget.reserve(bytes);
            got = true;
        });
        // Long enough for a reservation that does not wait to be made.
        for (int i = 0; i < 100 && !got; ++i) std::this_thread::sleep_for(10ms);
        beside = got;
    }
    second.join();
    EXPECT_TRUE(got);  // released, the waiting one goes on
    return beside;
}

TEST(MemoryBudget, LetsSharesThatFitRunSideBySide) {
    cli::MemoryBudget budget(100);
    EXPECT_TRUE(reservesBeside(budget, 60, 40));
}

TEST(MemoryBudget, HoldsBackAShareThatDoesNotFit) {
    cli::MemoryBudget budget(100);
    EXPECT_FALSE(reservesBeside(budget, 60, 41));
}

TEST(MemoryBudget, LetsAShareBeyondTheWholeBudgetRunAlone) {
    cli::MemoryBudget budget(100);
    { const auto alone = budget.reserve(1000); }
    EXPECT_FALSE(reservesBeside(budget, 1000, 1));
    EXPECT_TRUE(reservesBeside(budget, 0, 1000));
}

}  // namespace
