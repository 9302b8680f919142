#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace RLE {

// A file opened for reading, read in as few calls as its size allows. Fails
// with RLE::Error: "Unable to open file." (a missing file, a folder) and
// "Unable to read file." (ErrorKind::Io), and, with a limit, "Input exceeds
// the limit of N bytes." (ErrorKind::LimitExceeded).
class FileInput {
public:
    explicit FileInput(const std::string& path);

    // Appends up to count bytes to out, fewer only at the end of the file;
    // returns how many.
    std::size_t append(std::vector<std::uint8_t>& out, std::size_t count);

    // The rest of the file: one read of the size measured at opening, then
    // whatever the file grew by meanwhile (a file that shrank is read to its
    // end as it is then). With maxBytes (0: none) a larger regular file is
    // refused unread and a stream is read no further than one byte beyond it.
    std::vector<std::uint8_t> readAll(std::uint64_t maxBytes = 0);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    std::unique_ptr<std::FILE, Closer> file;
    std::optional<std::uint64_t> regularSize;  // for regular files
};

// The whole file at path (FileInput::readAll).
std::vector<std::uint8_t> readWholeFile(const std::string& path, std::uint64_t maxBytes = 0);

}  // namespace RLE
