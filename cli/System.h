#pragma once

// What the tool needs of the system beyond the library's own seam, for POSIX
// systems (SystemPosix.cpp) and Windows (SystemWindows.cpp). Names are
// UTF-8 on every system.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace cli::system {

// The command line's arguments in UTF-8 (Windows hands main() its code page).
std::vector<std::string> arguments(int argc, const char* const* argv);
// Memory that one file's conversion frees stays with the process for the
// next file, up to a few megabytes, instead of going back to the system and
// being faulted in again (where the allocator can be told so).
void keepFreedMemory();
// Standard input and output carry bytes unchanged (Windows would turn "\n"
// into "\r\n" on the way).
void binaryStandardStreams();
// A descriptor open for reading; -1 (errno telling why) on failure. Without
// waiting, where the system can tell: a FIFO without a writer opens at once.
int openForReading(const std::string& path, bool withoutWaiting = false);
// The size of the regular file open as fd; nullopt for anything else.
std::optional<std::uint64_t> regularFileSize(int fd);
// Whether path names something that is neither a regular file nor a folder.
bool isSpecialFile(const std::string& path);
// The exit status of a run whose standard output was closed: 128 + SIGPIPE,
// as if the signal had ended it (the same number on Windows, which has none).
int closedOutputStatus();
// The memory that the process may use: the machine's, within any limit set
// for the process (its control groups, its job object).
std::uint64_t usableMemory();

// UTF-8 names to paths and back (on Windows paths hold UTF-16, whose
// conversion to std::string would go through the code page).
inline std::filesystem::path pathOf(const std::string& name) {
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}
inline std::string nameOf(const std::filesystem::path& path) {
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}

}  // namespace cli::system
