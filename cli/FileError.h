#pragma once

#include <stdexcept>
#include <string>

namespace cli {

// A failure that concerns one file: what() is "NAME: MESSAGE", the text the
// tool prints. Its type, not its words, tells that it names its file already.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& name, const std::string& message) : std::runtime_error(name + ": " + message) {}
};

}  // namespace cli
