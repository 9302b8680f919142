/*
 * Pushes a whole buffer through a descriptor and, for standard output, turns the errno left over
 * into an exception.
 */
#include "StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace cli {

int writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write() may take only part of the buffer, as a pipe can, so the next round starts behind
        // what was taken.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

void writeStandardOutput(std::string_view bytes) {
    const int error = writeAll(STDOUT_FILENO, bytes.data(), bytes.size());
    // EPIPE gets here as an error only while SIGPIPE is ignored, which SignalWatch arranges.
    if (error == EPIPE) throw StandardOutputClosed();
    if (error != 0)
        throw std::runtime_error(std::string("<stdout>: cannot write (") + std::strerror(error) +
                                 ")");
}

}  // namespace cli
