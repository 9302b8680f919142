#pragma once

// The file system as the codec needs it, for POSIX systems (Posix.cpp) and
// Windows (Windows.cpp). Paths are UTF-8 on every system.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

namespace platform {

// A file opened for binary reading; file is null when it could not be
// opened, and errno then tells why.
struct OpenedFile {
    std::FILE* file = nullptr;
    bool folder = false;                        // a folder: not readable as a file
    std::optional<std::uint64_t> regularSize;   // the size of a regular file
};
OpenedFile openForReading(const std::string& path);

// The system's side of an output file (see RLE::OutputFile), whose calls
// report failure as false, with errno telling why (0: the system gave no
// reason). A regular file, or a path where nothing exists
// yet, is replaced atomically: open() creates a new temporary file beside it,
// exclusively and readable by its owner only, and finish() gives it the
// replaced file's permissions (or a new file's) and moves it over the
// target. A symbolic link is followed and the file it names replaced.
// Anything else (a device, a FIFO) is opened and written in place. Closed
// before finish(), it removes its temporary file, so the target is untouched.
class OutputHandle {
public:
    OutputHandle() = default;
    ~OutputHandle();
    OutputHandle(const OutputHandle&) = delete;
    OutputHandle& operator=(const OutputHandle&) = delete;

    bool open(const std::string& path);
    bool isOpen() const { return handle >= 0; }
    // Every byte, after those written before.
    bool write(std::span<const std::uint8_t> bytes);
    // Every byte at position, below what was written before; later writes
    // still follow the last byte.
    bool writeAt(std::uint64_t position, std::span<const std::uint8_t> bytes);
    bool finish();

private:
    bool openInPlace(const std::string& path);
    bool openTemporary(const std::string& target);

    std::intptr_t handle = -1;       // a descriptor or a HANDLE; -1: none
    std::string target;              // the file the temporary file replaces
    std::string temporary;           // empty: written in place
    std::uint32_t permissions = 0;   // for the replacing file
    bool keepOwner = false;          // the replaced file's owner and group
    std::uint32_t owner = 0, group = 0;
};

}  // namespace platform
