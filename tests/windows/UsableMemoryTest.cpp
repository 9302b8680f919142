// The memory a batch plans with on Windows: the machine's, within the limit
// of the job object the tool runs in.
#include <gtest/gtest.h>

#include <windows.h>

#include "MemoryBudget.h"
#include "System.h"

namespace {

std::uint64_t physicalMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    EXPECT_TRUE(::GlobalMemoryStatusEx(&status));
    return status.ullTotalPhys;
}

TEST(UsableMemory, IsTheMachinesOutsideAJob) {
    EXPECT_EQ(cli::system::usableMemory(), physicalMemory());
}

// The process joins a job that allows it 256 MiB (ctest runs each case in a
// process of its own).
TEST(UsableMemory, KeepsWithinTheJobObjectsLimit) {
    constexpr std::uint64_t limit = std::uint64_t{256} << 20;
    ASSERT_LT(limit, physicalMemory());
    const HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    ASSERT_NE(job, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    info.ProcessMemoryLimit = limit;
    ASSERT_TRUE(::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info));
    ASSERT_TRUE(::AssignProcessToJobObject(job, ::GetCurrentProcess()));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION kept{};
    ASSERT_TRUE(::QueryInformationJobObject(job, JobObjectExtendedLimitInformation, &kept, sizeof kept, nullptr));
    if (!(kept.BasicLimitInformation.LimitFlags & JOB_OBJECT_LIMIT_PROCESS_MEMORY))
        GTEST_SKIP() << "this system keeps no memory limit of a job (Wine 8 does not)";
    EXPECT_EQ(cli::system::usableMemory(), limit);
    EXPECT_EQ(cli::MemoryBudget::machineDefault(), limit / 2);
    ::CloseHandle(job);
}

}  // namespace
