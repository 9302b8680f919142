/*
 * Both conversions call Windows twice: once without a buffer to learn the length, then again to
 * fill a string of exactly that size.
 */
#include "platform/Win32.h"

#include <windows.h>

#include <cerrno>

namespace platform {

// Invalid UTF-8 becomes U+FFFD, which names no file that could be meant.
std::wstring wide(const std::string& utf8) {
    // Windows takes a zero length as an error, so an empty name is answered before the call.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // With the size given instead of -1, length counts no terminator: the six bytes of "é.rle"
    // give five units.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring result(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, result.data(), length);
    return result;
}

// An unpaired surrogate becomes U+FFFD, so such a name does not come back the same through wide.
std::string narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(utf16.size());
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, result.data(), length, nullptr, nullptr);
    return result;
}

int errnoOf(unsigned long error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: return EACCES;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return EEXIST;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
        case ERROR_DIRECTORY: return ENOTDIR;
        default: return EIO;
    }
}

}  // namespace platform
