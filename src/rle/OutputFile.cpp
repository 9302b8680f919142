#include "rle/OutputFile.h"

#include <algorithm>
#include <cstring>
#include <sys/types.h>

#include "rle/Error.h"

namespace RLE {

namespace {

// Large enough for nearly every sprite file, small enough not to matter
// beside the image being written.
constexpr std::size_t pieceSize = std::size_t{1} << 20;

[[noreturn]] void failWrite() { throw Error(ErrorKind::Io, "Unable to write file."); }

void put(std::FILE* file, std::span<const std::uint8_t> bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) failWrite();
}

void seek(std::FILE* file, std::uint64_t position) {
    if (::fseeko(file, static_cast<off_t>(position), SEEK_SET) != 0) failWrite();
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {
    if (!file) throw Error(ErrorKind::Io, "Unable to create file.");
    // The pieces are buffered here already; a stream buffer would only copy
    // them once more.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    pending.reserve(pieceSize);
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (file && pending.size() + bytes.size() > pieceSize) flush();
    if (!file || bytes.size() < pieceSize) {
        pending.insert(pending.end(), bytes.begin(), bytes.end());
        return;
    }
    put(file.get(), bytes);
    flushed += bytes.size();
}

void OutputFile::writeZeros(std::uint64_t count) {
    static constexpr std::uint8_t zeros[4096] = {};
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, sizeof zeros));
        write(std::span(zeros, n));
        count -= n;
    }
}

void OutputFile::writeAt(std::uint64_t position, std::span<const std::uint8_t> bytes) {
    if (position + bytes.size() > flushed + pending.size()) failWrite();
    // The part still in memory is patched there, the rest in the file.
    const std::uint64_t inFile = position < flushed ? std::min<std::uint64_t>(flushed - position, bytes.size()) : 0;
    if (inFile > 0) {
        seek(file.get(), position);
        put(file.get(), bytes.first(static_cast<std::size_t>(inFile)));
        seek(file.get(), flushed);
    }
    const std::span<const std::uint8_t> rest = bytes.subspan(static_cast<std::size_t>(inFile));
    if (!rest.empty())
        std::memcpy(pending.data() + (position + inFile - flushed), rest.data(), rest.size());
}

void OutputFile::flush() {
    put(file.get(), pending);
    flushed += pending.size();
    pending.clear();
}

void OutputFile::close() {
    if (!file) return;
    flush();
    // fclose releases the stream even when its last step failed.
    if (std::fclose(file.release()) != 0) failWrite();
}

}  // namespace RLE
