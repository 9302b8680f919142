#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include "MemoryBudget.h"
#include "System.h"

namespace cli::system {

std::vector<std::string> arguments(int argc, const char* const* argv) { return {argv, argv + argc}; }

void binaryStandardStreams() {}

int openForReading(const std::string& path, bool withoutWaiting) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (withoutWaiting ? O_NONBLOCK : 0));
}

std::optional<std::uint64_t> regularFileSize(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool isSpecialFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

int closedOutputStatus() { return 128 + SIGPIPE; }

std::uint64_t usableMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES), pageSize = ::sysconf(_SC_PAGE_SIZE);
    std::uint64_t memory = UINT64_MAX;
    if (pages > 0 && pageSize > 0) memory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
    return std::min(memory, MemoryBudget::groupLimit().value_or(UINT64_MAX));
}

}  // namespace cli::system
