#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <csignal>

#include "MemoryBudget.h"
#include "System.h"

namespace cli::system {

std::vector<std::string> arguments(int argc, const char* const* argv) { return {argv, argv + argc}; }

// glibc gives blocks from 128 KB up back to the system when they are freed
// (raising that bound only for the sizes it has seen freed) and trims the
// heap's top beyond 128 KB: a batch of pictures of a megabyte or two then
// faults in every buffer afresh for each file, about a tenth of the time of
// quantizing a portrait. Blocks of up to 8 MB come from the heap and 16 MB
// of free top stay; larger blocks still go back when freed.
void keepFreedMemory() {
#if defined(__GLIBC__)
    ::mallopt(M_MMAP_THRESHOLD, 8 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 16 << 20);
#endif
}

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
