#pragma once

// UTF-8 names to and from the UTF-16 of Windows' wide-character calls.

#include <string>

namespace platform {

std::wstring wide(const std::string& utf8);
std::string narrow(const std::wstring& utf16);

}  // namespace platform
