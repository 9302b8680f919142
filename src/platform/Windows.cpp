#define _CRT_RAND_S  // rand_s: random numbers from the system
#include <stdlib.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

#include "platform/Files.h"
#include "platform/Hints.h"
#include "platform/Win32.h"

namespace platform {

namespace {

HANDLE native(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// errno set from the system's last error; false, for returning.
bool failed(DWORD error = ::GetLastError()) {
    errno = errnoOf(error);
    return false;
}

bool put(HANDLE file, std::span<const std::uint8_t> bytes, OVERLAPPED* at = nullptr) {
    while (!bytes.empty()) {
        constexpr std::size_t most = 1u << 30;
        DWORD written = 0;
        const auto size = static_cast<DWORD>(std::min(bytes.size(), most));
        if (!::WriteFile(file, bytes.data(), size, &written, at)) return failed();
        if (written == 0) {
            errno = 0;  // nothing written, and no reason given
            return false;
        }
        bytes = bytes.subspan(written);
        if (at) {
            const std::uint64_t next = (std::uint64_t{at->OffsetHigh} << 32 | at->Offset) + written;
            at->Offset = static_cast<DWORD>(next);
            at->OffsetHigh = static_cast<DWORD>(next >> 32);
        }
    }
    return true;
}

// A number for a temporary file's name that others cannot guess. Without
// one the clock still tells attempts apart; CREATE_NEW keeps them safe.
std::uint32_t unguessable() {
    unsigned value = 0;
    if (rand_s(&value) != 0)
        value = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    return value;
}

std::size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

std::string folderOf(const std::string& path) {
    const std::size_t slash = lastSeparator(path);
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}

std::string nameOf(const std::string& path) {
    const std::size_t slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a symbolic link leads to, or path itself where that is unknown.
std::string linkTarget(const std::string& path) {
    const HANDLE file = ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return path;
    std::wstring name(MAX_PATH, L'\0');
    DWORD length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), 0);
    if (length >= name.size()) {
        name.resize(length);
        length = ::GetFinalPathNameByHandleW(file, name.data(), static_cast<DWORD>(name.size()), 0);
    }
    ::CloseHandle(file);
    if (length == 0 || length >= name.size()) return path;
    name.resize(length);
    return narrow(name);
}

// Whether the existing path is a file on a disk, not a device (NUL, CON, a
// pipe) that is written in place.
bool onDisk(const std::string& path) {
    const HANDLE file = ::CreateFileW(wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
    ::CloseHandle(file);
    return disk;
}

}  // namespace

OpenedFile openForReading(const std::string& path) {
    OpenedFile opened;
    opened.file = ::_wfopen(wide(path).c_str(), L"rb");
    struct _stat64 info {};
    if (!opened.file) return opened;
    if (::_fstat64(::_fileno(opened.file), &info) != 0) {
        std::fclose(std::exchange(opened.file, nullptr));
        return opened;
    }
    opened.folder = (info.st_mode & _S_IFMT) == _S_IFDIR;
    if ((info.st_mode & _S_IFMT) == _S_IFREG) opened.regularSize = static_cast<std::uint64_t>(info.st_size);
    return opened;
}

OutputHandle::~OutputHandle() {
    if (handle >= 0) ::CloseHandle(native(handle));
    if (!temporary.empty()) ::DeleteFileW(wide(temporary).c_str());
}

// The read-only attribute is what Windows has of a file's permissions: the
// replacing file keeps it, and a new file has none.
bool OutputHandle::open(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return openTemporary(path);
    std::string replaced = path;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) replaced = linkTarget(path);
    const DWORD kind = replaced == path ? attributes : ::GetFileAttributesW(wide(replaced).c_str());
    if (kind == INVALID_FILE_ATTRIBUTES || (kind & FILE_ATTRIBUTE_DIRECTORY) || !onDisk(replaced))
        return openInPlace(path);
    permissions = kind & FILE_ATTRIBUTE_READONLY;
    return openTemporary(replaced);
}

bool OutputHandle::openInPlace(const std::string& path) {
    const HANDLE file = ::CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return failed();
    handle = reinterpret_cast<std::intptr_t>(file);
    return true;
}

bool OutputHandle::openTemporary(const std::string& path) {
    target = path;
    const std::string prefix = folderOf(path) + "/." + nameOf(path) + ".";
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x.tmp", static_cast<unsigned>(unguessable()));
        const std::string name = prefix + suffix;
        // CREATE_NEW fails on anything already there, a link included.
        const HANDLE file = ::CreateFileW(wide(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle = reinterpret_cast<std::intptr_t>(file);
            temporary = name;
            return true;
        }
        if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return failed();
}

bool OutputHandle::write(std::span<const std::uint8_t> bytes) { return put(native(handle), bytes); }

// Through a synchronous handle a write at an offset moves the file pointer
// past it, so it is put back to the end.
bool OutputHandle::writeAt(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(position);
    at.OffsetHigh = static_cast<DWORD>(position >> 32);
    if (!put(native(handle), bytes, &at)) return false;
    return ::SetFilePointerEx(native(handle), LARGE_INTEGER{}, nullptr, FILE_END) || failed();
}

// A read-only target refuses to be replaced, so it loses that attribute just
// before and gets it back if the move fails; the new file carries it on.
bool OutputHandle::finish() {
    if (!::CloseHandle(native(std::exchange(handle, -1)))) return failed();
    if (temporary.empty()) return true;
    const std::wstring from = wide(temporary), to = wide(target);
    if (permissions && !::SetFileAttributesW(from.c_str(), permissions)) return failed();
    const DWORD old = ::GetFileAttributesW(to.c_str());
    const bool readOnly = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_READONLY);
    if (readOnly) ::SetFileAttributesW(to.c_str(), old & ~DWORD{FILE_ATTRIBUTE_READONLY});
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = ::GetLastError();
        if (readOnly) ::SetFileAttributesW(to.c_str(), old);
        if (permissions) ::SetFileAttributesW(from.c_str(), FILE_ATTRIBUTE_NORMAL);
        return failed(error);
    }
    temporary.clear();
    return true;
}

// Large pages need a privilege that ordinary users lack: no advice here.
void adviseHugePages(void*, std::size_t) {}

}  // namespace platform
