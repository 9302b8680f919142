#define _CRT_RAND_S  // rand_s: random numbers from the system
#include <stdlib.h>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "System.h"
#include "TemporaryFiles.h"
#include "platform/Win32.h"

// Windows works on names, not on open folders: File::folder stays -1, and
// the file's path is what every call uses.
namespace cli {

namespace {

std::string randomTag() {
    unsigned high = 0, low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0)
        high = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    char tag[17];
    std::snprintf(tag, sizeof tag, "%08x%08x", high, low);
    return tag;
}

std::wstring wideName(const std::filesystem::path& folder, const std::string& leaf) {
    return (folder / system::pathOf(leaf)).wstring();
}

}  // namespace

// Windows has no umask: a new file has no permissions to set.
TemporaryFiles::TemporaryFiles() : newFileMode_(0) {}

int TemporaryFiles::create(int, const std::filesystem::path& folderPath, const std::string& name,
                           const std::string& display, File& file) {
    std::shared_lock gate(gate_);
    for (;;) {
        const std::string leaf = "." + name + "." + randomTag() + ".tmp";
        // CREATE_NEW fails on anything already there, a link included: a
        // name that someone made into a link meanwhile is never written through.
        // FILE_SHARE_DELETE: an interrupted run removes it while it is open.
        const HANDLE handle = ::CreateFileW(wideName(folderPath, leaf).c_str(), GENERIC_WRITE, FILE_SHARE_DELETE,
                                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), _O_WRONLY | _O_BINARY);
            if (fd < 0) {
                ::CloseHandle(handle);
                ::DeleteFileW(wideName(folderPath, leaf).c_str());
                throw std::runtime_error(display + ": cannot create (" + std::strerror(EMFILE) + ")");
            }
            file = {-1, leaf, system::nameOf(folderPath / system::pathOf(leaf))};
            enter(file.path);
            return fd;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS)
            throw std::runtime_error(display + ": cannot create (" +
                                     std::strerror(platform::errnoOf(error)) + ")");
    }
}

// A read-only target refuses to be replaced: it loses the attribute just
// before, and gets it back if the move fails; the new file takes it on, as
// a POSIX system keeps a replaced file's mode.
int TemporaryFiles::rename(const File& file, const std::string& target, bool replace) {
    std::shared_lock gate(gate_);
    const std::filesystem::path folder = system::pathOf(file.path).parent_path();
    const std::wstring from = system::pathOf(file.path).wstring(), to = wideName(folder, target);
    const DWORD old = ::GetFileAttributesW(to.c_str());
    const bool readOnly = replace && old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY) &&
                          !(old & FILE_ATTRIBUTE_REPARSE_POINT);
    if (readOnly) {
        ::SetFileAttributesW(to.c_str(), old & ~DWORD{FILE_ATTRIBUTE_READONLY});
        ::SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_READONLY);
    }
    if (!::MoveFileExW(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD error = ::GetLastError();
        if (readOnly) {
            ::SetFileAttributesW(to.c_str(), old);
            ::SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        return platform::errnoOf(error);
    }
    leave(file.path);
    return 0;
}

void TemporaryFiles::remove(const File& file) {
    std::shared_lock gate(gate_);
    ::DeleteFileW(system::pathOf(file.path).c_str());
    leave(file.path);
}

}  // namespace cli
