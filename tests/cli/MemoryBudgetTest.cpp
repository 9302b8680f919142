// The batch's memory budget: shares that fit run side by side, one that
// does not waits for the others, and one beyond the whole budget runs alone.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MemoryBudget.h"
#include "support/TempDir.h"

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

// The limit of the control group the tool runs in, read from a system's
// files laid out in a folder: the smallest along the group's path counts.
struct GroupCase {
    const char* name;
    std::string groups;                                       // /proc/self/cgroup
    std::vector<std::pair<std::string, std::string>> limits;  // file, content
    std::optional<std::uint64_t> expected;
};

TEST(MemoryBudget, TakesTheSmallestLimitAlongItsControlGroup) {
    const GroupCase cases[] = {
        {"v2, the job's own", "0::/ci/job\n",
         {{"sys/fs/cgroup/ci/memory.max", "max\n"}, {"sys/fs/cgroup/ci/job/memory.max", "2147483648\n"}},
         2147483648},
        {"v2, a parent's", "0::/ci/job\n",
         {{"sys/fs/cgroup/ci/memory.max", "1073741824\n"}, {"sys/fs/cgroup/ci/job/memory.max", "max\n"}},
         1073741824},
        {"v2 without limits", "0::/user.slice\n", {{"sys/fs/cgroup/user.slice/memory.max", "max\n"}},
         std::nullopt},
        {"v2 at the root (a container)", "0::/\n", {{"sys/fs/cgroup/memory.max", "536870912\n"}}, 536870912},
        {"v1's memory controller", "12:cpu,cpuacct:/docker/x\n4:memory:/docker/x\n0::/docker/x\n",
         {{"sys/fs/cgroup/memory/docker/x/memory.limit_in_bytes", "805306368\n"},
          {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"}},
         805306368},
        {"no control groups", "", {}, std::nullopt},
        {"an unreadable limit", "0::/job\n", {{"sys/fs/cgroup/job/memory.max", "lots\n"}}, std::nullopt},
    };
    for (const GroupCase& c : cases) {
        vtest::TempDir root;
        std::filesystem::create_directories(root.path() / "proc/self");
        if (!c.groups.empty()) std::ofstream(root.path() / "proc/self/cgroup") << c.groups;
        for (const auto& [file, content] : c.limits) {
            std::filesystem::create_directories((root.path() / file).parent_path());
            std::ofstream(root.path() / file) << content;
        }
        EXPECT_EQ(cli::MemoryBudget::groupLimit(root.path()), c.expected) << c.name;
    }
}

}  // namespace
