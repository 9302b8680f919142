#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/Files.h"

namespace RLE {

// A file opened for binary output whose every failure throws RLE::Error of
// kind Io: opening fails with "Unable to create file.", a failed write or
// close with "Unable to write file.", so a write is never taken for done when
// its bytes did not reach the file.
//
// A regular file (or a path where none exists yet) is replaced atomically:
// the bytes go to a new temporary file beside it, created exclusively with
// mode 0600 and written through its descriptor only; close() gives it the
// permission bits (and, where allowed, the owner) of the file it replaces, or
// 0666 less the umask for a new file, and renames it over the target. Until
// then the target is untouched, and a failure or a destructor before close()
// removes the temporary file, so no failure destroys the file that was there.
// A symbolic link is followed and the file it names replaced. Anything else
// (a device, a FIFO) is opened and written in place, as before.
//
// Bytes are gathered in memory and handed to the system in large pieces; most
// sprite files fit into one piece, so creating one costs an open, one write,
// a rename and a close, and the header and row table patched in at the end
// never cost a seek. Made without a path, it keeps every byte in memory for
// bytes().
class OutputFile {
public:
    explicit OutputFile(const std::string& path);
    // Gathers the whole output in memory.
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // Room for at most size bytes, written in place; commit(count) then keeps
    // the first count of them. Nothing else may be written in between.
    std::uint8_t* spare(std::size_t size);
    void commit(std::size_t count) { used += count; }
    // Writes count zero bytes.
    void writeZeros(std::uint64_t count);
    // Replaces bytes written before, from position on.
    void writeAt(std::uint64_t position, std::span<const std::uint8_t> bytes);
    // Hands the last bytes to the system, closes the file and, unless it was
    // written in place, renames it over the target.
    void close();
    // The bytes of an output kept in memory.
    std::vector<std::uint8_t> bytes() && {
        pending.resize(used);
        return std::move(pending);
    }

private:
    void flush();
    // Makes pending hold at least size bytes beyond the used ones.
    void makeRoom(std::size_t size);
    platform::OutputHandle file;        // not open: the output stays in memory
    // Bytes not yet handed to the file: the first `used` of `pending`; the
    // rest is room for what follows.
    std::vector<std::uint8_t> pending;
    std::size_t used = 0;
    std::uint64_t flushed = 0;          // bytes handed to the file so far
};

}  // namespace RLE
