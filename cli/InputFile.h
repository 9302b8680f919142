#pragma once

#include <string>

#include "Png.h"

namespace cli {

// The whole content of a file, or of standard input for "-". Throws
// std::runtime_error "PATH: cannot read (reason)".
Bytes readInput(const std::string& path);

// The name that stands for an input in messages: the path, or "<stdin>".
std::string displayName(const std::string& path);

}  // namespace cli
