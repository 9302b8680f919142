/*
 * Provides the tool's system functions through Win32 and the C runtime, using the wide-character
 * calls so that names outside the code page survive. Names are converted to and from UTF-8 at each
 * call. A memory limit that cannot be read counts as UINT64_MAX, which drops out of the minimum
 * that usableMemory() takes.
 */
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>

#include "System.h"
#include "platform/Win32.h"

namespace cli::system {

std::vector<std::string> arguments(int argc, const char* const* argv) {
    int count = 0;
    // Splits the process's original UTF-16 command line again; argv serves only when that fails.
    // The result is one block, released by a single LocalFree.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (!wide) return {argv, argv + argc};
    std::vector<std::string> result;
    for (int i = 0; i < count; ++i) result.push_back(platform::narrow(wide[i]));
    ::LocalFree(wide);
    return result;
}

// The Windows heap is left to its own policy.
void keepFreedMemory() {}

void binaryStandardStreams() {
    ::_setmode(0, _O_BINARY);
    ::_setmode(1, _O_BINARY);
}

// Windows' FIFOs (named pipes) never block an open: no flag is needed.
int openForReading(const std::string& path, bool) {
    return ::_wopen(platform::wide(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

std::optional<std::uint64_t> regularFileSize(int fd) {
    struct _stat64 st {};
    if (::_fstat64(fd, &st) != 0 || (st.st_mode & _S_IFMT) != _S_IFREG) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

bool isSpecialFile(const std::string& path) {
    // Access 0 asks only for the handle's type, not for reading. Without
    // FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
    const HANDLE file = ::CreateFileW(platform::wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool special = ::GetFileType(file) != FILE_TYPE_DISK;
    ::CloseHandle(file);
    return special;
}

int closedOutputStatus() { return 128 + 13; }

// A job object's limit on the process's (or the job's) committed memory.
std::uint64_t jobLimit() {
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION job{};
    // A null job means the one this process runs in; the call fails when there is none.
    if (!::QueryInformationJobObject(nullptr, JobObjectExtendedLimitInformation, &job, sizeof job, nullptr))
        return UINT64_MAX;
    std::uint64_t limit = UINT64_MAX;
    const DWORD flags = job.BasicLimitInformation.LimitFlags;
    // Each limit field counts only when its flag is set, and the smaller wins: 2 GB per process
    // and 1 GB per job give 1 GB.
    if (flags & JOB_OBJECT_LIMIT_PROCESS_MEMORY) limit = std::min<std::uint64_t>(limit, job.ProcessMemoryLimit);
    if (flags & JOB_OBJECT_LIMIT_JOB_MEMORY) limit = std::min<std::uint64_t>(limit, job.JobMemoryLimit);
    return limit;
}

std::uint64_t usableMemory() {
    MEMORYSTATUSEX status{};
    // The call fails unless the size is filled in first.
    status.dwLength = sizeof status;
    const std::uint64_t memory = ::GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : UINT64_MAX;
    return std::min(memory, jobLimit());
}

}  // namespace cli::system
