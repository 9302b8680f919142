#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace cli {

// Standard output was closed by its reader (EPIPE): the run stops quietly,
// as a pipeline into `head` expects.
class StandardOutputClosed : public std::runtime_error {
public:
    StandardOutputClosed() : std::runtime_error("standard output closed") {}
};

// Writes all size bytes to fd, going on after interruptions and short
// writes. Returns 0, or the errno of the failure.
int writeAll(int fd, const void* data, std::size_t size);

// Writes bytes to standard output, unbuffered. Throws StandardOutputClosed
// on EPIPE and std::runtime_error "<stdout>: cannot write (reason)" on any
// other failure.
void writeStandardOutput(std::string_view bytes);

}  // namespace cli
