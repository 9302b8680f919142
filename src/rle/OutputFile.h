#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

namespace RLE {

// A file opened for binary output whose every failure throws: opening fails
// with "Unable to create file.", a failed write, seek or close with "Unable to
// write file.", so a write is never taken for done when its bytes did not
// reach the file. A file left open by a failure is closed by the destructor.
class OutputFile {
public:
    // Creates the file or truncates an existing one.
    explicit OutputFile(const std::string& path);

    void write(std::span<const std::uint8_t> bytes);
    // Writes count zero bytes.
    void writeZeros(std::uint64_t count);
    void seek(std::uint64_t position);
    void close();

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
};

}  // namespace RLE
