#include "rle/OutputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "image/Error.h"

namespace RLE {

namespace {

// Large enough for nearly every sprite file, small enough not to matter
// beside the image being written.
constexpr std::size_t pieceSize = std::size_t{1} << 20;
// The first room a buffer gets: most sprite files fit into it.
constexpr std::size_t minimumRoom = std::size_t{8} << 10;

// With the system's reason: errno of the call that failed, or the one given.
[[noreturn]] void failCreate(int number = errno) {
    throw Error::ofSystem(ErrorKind::Io, "Unable to create file.", number);
}
[[noreturn]] void failWrite(int number = errno) {
    throw Error::ofSystem(ErrorKind::Io, "Unable to write file.", number);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) {
    if (!file.open(path)) failCreate();
    pending.reserve(pieceSize);
}

OutputFile::~OutputFile() = default;

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (file.isOpen() && used + bytes.size() > pieceSize) flush();
    if (!file.isOpen() || bytes.size() < pieceSize) {
        makeRoom(bytes.size());
        if (!bytes.empty()) std::memcpy(pending.data() + used, bytes.data(), bytes.size());
        used += bytes.size();
        return;
    }
    if (!file.write(bytes)) failWrite();
    flushed += bytes.size();
}

std::uint8_t* OutputFile::spare(std::size_t size) {
    if (file.isOpen() && used + size > pieceSize) flush();
    makeRoom(size);
    return pending.data() + used;
}

// The buffer grows at least twofold, so each of its bytes is cleared once
// however many rows are encoded into it.
void OutputFile::makeRoom(std::size_t size) {
    if (pending.size() - used >= size) return;
    std::size_t grown = std::max(pending.size() * 2, minimumRoom);
    if (file.isOpen()) grown = std::min(grown, pieceSize);  // a file's buffer stays one piece
    pending.resize(std::max(used + size, grown));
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
    if (position + bytes.size() > flushed + used) failWrite(0);
    // The part still in memory is patched there, the rest in the file.
    const std::uint64_t inFile = position < flushed ? std::min<std::uint64_t>(flushed - position, bytes.size()) : 0;
    if (inFile > 0 && !file.writeAt(position, bytes.first(static_cast<std::size_t>(inFile)))) failWrite();
    const std::span<const std::uint8_t> rest = bytes.subspan(static_cast<std::size_t>(inFile));
    if (!rest.empty())
        std::memcpy(pending.data() + (position + inFile - flushed), rest.data(), rest.size());
}

void OutputFile::flush() {
    if (!file.write(std::span(pending.data(), used))) failWrite();
    flushed += used;
    used = 0;
}

void OutputFile::close() {
    if (!file.isOpen()) return;
    flush();
    if (!file.finish()) failWrite();
}

}  // namespace RLE
