#include "rle/FileInput.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "image/Error.h"
#include "platform/Files.h"

namespace RLE {

namespace {

[[noreturn]] void refuseSize(std::uint64_t maxBytes) {
    throw Error(ErrorKind::LimitExceeded,
                "Input exceeds the limit of " + std::to_string(maxBytes) + " bytes.");
}

}  // namespace

FileInput::FileInput(const std::string& path) {
    const platform::OpenedFile opened = platform::openForReading(path);
    file.reset(opened.file);
    if (!file) throw Error::ofSystem(ErrorKind::Io, "Unable to open file.", errno);
    if (opened.folder) throw Error::ofSystem(ErrorKind::Io, "Unable to open file.", EISDIR);
    regularSize = opened.regularSize;
    // Reads go straight to the caller's memory: no copy through a buffer, and
    // no reading ahead of what was asked for (the probe wants the header only).
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
}

std::size_t FileInput::append(std::vector<std::uint8_t>& out, std::size_t count) {
    const std::size_t start = out.size();
    out.resize(start + count);
    const std::size_t got = std::fread(out.data() + start, 1, count, file.get());
    out.resize(start + got);
    if (got < count && std::ferror(file.get()))
        throw Error::ofSystem(ErrorKind::Io, "Unable to read file.", errno);
    return got;
}

void FileInput::checkSize(std::uint64_t maxBytes) const {
    if (maxBytes != 0 && regularSize && *regularSize > maxBytes) refuseSize(maxBytes);
}

void FileInput::readRest(std::vector<std::uint8_t>& bytes, std::uint64_t maxBytes, std::uint64_t stopAt) {
    checkSize(maxBytes);
    const std::uint64_t bound = maxBytes ? maxBytes : std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t end = stopAt ? stopAt : std::numeric_limits<std::uint64_t>::max();
    if (regularSize) {
        const std::uint64_t upTo = std::min(*regularSize, end);
        const std::uint64_t wanted = upTo - std::min<std::uint64_t>(upTo, bytes.size());
        if (wanted > std::numeric_limits<std::size_t>::max() - bytes.size())
            throw Error(ErrorKind::TooLarge, "Image too large.");
        if (append(bytes, static_cast<std::size_t>(wanted)) < wanted) return;
    }
    // A stream, or a file that grew: chunks, each no larger than what the
    // limit still allows plus the one byte that shows it exceeded, and than
    // what stopAt leaves.
    constexpr std::size_t chunk = std::size_t{1} << 16;
    while (bytes.size() < end) {
        const std::uint64_t room = bound - std::min<std::uint64_t>(bound, bytes.size());
        const std::size_t want = static_cast<std::size_t>(
            std::min<std::uint64_t>(room >= chunk ? chunk : room + 1, end - bytes.size()));
        const std::size_t got = append(bytes, want);
        if (bytes.size() > bound) refuseSize(maxBytes);
        if (got < want) return;
    }
}

std::vector<std::uint8_t> FileInput::readAll(std::uint64_t maxBytes) {
    std::vector<std::uint8_t> bytes;
    readRest(bytes, maxBytes);
    return bytes;
}

std::vector<std::uint8_t> readWholeFile(const std::string& path, std::uint64_t maxBytes) {
    return FileInput(path).readAll(maxBytes);
}

}  // namespace RLE
