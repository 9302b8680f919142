#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>

#include "BatchPlan.h"
#include "Settings.h"

namespace cli {

// The memory that the images a batch holds at one time may take together.
// Each job reserves what its image needs before decoding it and gives it
// back when done; a job that does not fit waits for others to finish. So -j
// runs many small images side by side but not many large ones, and one
// image larger than the whole budget still runs, alone.
class MemoryBudget {
public:
    explicit MemoryBudget(std::uint64_t bytes);

    // Half of the memory the tool may use: the machine's, or less where its
    // control group (a container, a CI job, a systemd slice) is limited.
    static std::uint64_t machineDefault();
    // The smallest memory limit of the control group the process runs in
    // and of the groups above it (cgroup v2, or v1's memory controller);
    // nullopt where none is set. root is where the system's files are, a
    // folder laid out like them in tests.
    static std::optional<std::uint64_t> groupLimit(const std::filesystem::path& root = "/");

    class Share {
    public:
        Share(MemoryBudget& budget, std::uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        ~Share() { budget_.release(bytes_); }
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

    private:
        MemoryBudget& budget_;
        std::uint64_t bytes_;
    };

    // Waits until bytes fit beside the shares held, or until none is held.
    [[nodiscard]] Share reserve(std::uint64_t bytes);

private:
    void release(std::uint64_t bytes);

    std::mutex mutex_;
    std::condition_variable freed_;
    const std::uint64_t total_;
    std::uint64_t used_ = 0;
};

// What converting the job's input will hold in memory at most, from its
// header: the decoded pixels and the copies and encoded output made from
// them. 0 when the header cannot be read (the job then fails on it) and
// for standard input and other streams, which have no second reader.
std::uint64_t memoryNeed(const Job& job, Command command);

}  // namespace cli
