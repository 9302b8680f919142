#include "rle/OutputFile.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <sys/types.h>

namespace RLE {

namespace {

[[noreturn]] void failWrite() { throw std::runtime_error("Unable to write file."); }

}  // namespace

OutputFile::OutputFile(const std::string& path) : file(std::fopen(path.c_str(), "wb")) {
    if (!file) throw std::runtime_error("Unable to create file.");
}

void OutputFile::write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size()) failWrite();
}

void OutputFile::writeZeros(std::uint64_t count) {
    static constexpr std::array<std::uint8_t, 4096> zeros{};
    while (count > 0) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, zeros.size()));
        write(std::span(zeros.data(), n));
        count -= n;
    }
}

void OutputFile::seek(std::uint64_t position) {
    if (::fseeko(file.get(), static_cast<off_t>(position), SEEK_SET) != 0) failWrite();
}

void OutputFile::close() {
    // fclose releases the stream even when flushing its last bytes failed.
    if (std::fclose(file.release()) != 0) failWrite();
}

}  // namespace RLE
