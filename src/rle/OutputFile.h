#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace RLE {

// A file opened for binary output whose every failure throws: opening fails
// with "Unable to create file.", a failed write, seek or close with "Unable to
// write file.", so a write is never taken for done when its bytes did not
// reach the file. A file left open by a failure is closed by the destructor.
//
// Bytes are gathered in memory and handed to the system in large pieces; most
// sprite files fit into one piece, so creating one costs an open, one write
// and a close, and the header and row table patched in at the end never cost
// a seek. Made without a path, it keeps every byte in memory for bytes().
class OutputFile {
public:
    // Creates the file or truncates an existing one.
    explicit OutputFile(const std::string& path);
    // Gathers the whole output in memory.
    OutputFile() = default;

    void write(std::span<const std::uint8_t> bytes);
    // Writes count zero bytes.
    void writeZeros(std::uint64_t count);
    // Replaces bytes written before, from position on.
    void writeAt(std::uint64_t position, std::span<const std::uint8_t> bytes);
    // Hands the last bytes to the system and closes the file.
    void close();
    // The bytes of an output kept in memory.
    std::vector<std::uint8_t> bytes() && { return std::move(pending); }

private:
    void flush();

    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;  // none: the output stays in memory
    std::vector<std::uint8_t> pending;        // bytes not yet handed to the file
    std::uint64_t flushed = 0;          // bytes handed to the file so far
};

}  // namespace RLE
