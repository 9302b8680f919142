#pragma once

// What the Windows implementations share: UTF-8 names to and from the
// UTF-16 of Windows' wide-character calls, and Windows' errors as errno values.

#include <string>

namespace platform {

std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& utf16);
// The errno value nearest to a Windows error code (EIO for the rest).
int errnoOf(unsigned long error);

}  // namespace platform
