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

    // The rest of the file, appended to bytes (what was read of it so far):
    // one read of the size measured at opening, then whatever the file grew
    // by meanwhile (a file that shrank is read to its end as it is then).
    // With maxBytes (0: none) a larger regular file is refused unread and a
    // stream is read no further than one byte beyond it. With stopAt (0:
    // none) reading stops once bytes holds stopAt bytes.
    void readRest(std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes = 0, std::uint64_t stopAt = 0);
    // All of it (readRest from the start).
    std::vector<std::uint8_t> readAll(std::uint64_t maxBytes = 0);

    // Refuses a regular file larger than maxBytes (0: none) unread.
    void checkSize(std::uint64_t maxBytes) const;
    // The size of a regular file measured at opening; nullopt for a stream.
    std::optional<std::uint64_t> size() const { return regularSize; }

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
