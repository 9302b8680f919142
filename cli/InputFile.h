#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "Png.h"

namespace cli {

// How far an input is worth reading, decided from its first bytes: a header
// that announces a picture also bounds the size of any file that can hold
// it, so an endless stream or a padded file is not read into memory. Given
// the first bytes (fewer only when the input is shorter), it returns how many
// bytes at most to read; 0 reads everything. A bound no larger than the
// bytes it was given means the header is no use: reading stops there and the
// decoder reports what is wrong with it.
struct ReadBound {
    std::size_t headBytes = 0;
    std::function<std::uint64_t(std::span<const std::uint8_t> head)> bound;
};

// The content of a file, or of standard input for "-". A regular file is
// read by the library (Corvisk::Vantrel::ReadFileContent) with the bound its
// head gives; standard input and other streams, which can be read only once,
// are read here. Throws std::runtime_error "NAME: cannot read (reason)", or
// "NAME: longer than ..." when the input goes on beyond its bound.
Bytes readInput(const std::string& path, const ReadBound& limit = {});

// Throws readInput's "NAME: cannot read (reason)" when path cannot be
// opened for reading: for inputs the library reads by path, whose message
// says only that it could not open them.
void checkReadable(const std::string& path);

// The bound of a PNG file: what its IHDR allows, or none when maxPixels is 0.
ReadBound pngBound(std::uint64_t maxPixels);

// A PNG's signature and IHDR chunk.
inline constexpr std::size_t pngHeadBytes = 33;
// The width and height that a PNG's IHDR announces; nullopt when head does
// not start with a signature and IHDR.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngDimensions(
    std::span<const std::uint8_t> head);

// The bound of an RLE file: what its header allows. A header that no RLE
// file has stops the read at once; one that announces more than maxPixels
// (0: no limit) is refused with checkPixels's message.
ReadBound rleBound(std::uint64_t maxPixels);

// Whether the input can be read only once: standard input, or a pipe, FIFO
// or device named by path. Such an input must not be opened for its header
// first and then again for its content: the second reader would wait for
// data the first has taken.
bool isStream(const std::string& path);

// The name that stands for an input in messages: the path, or "<stdin>".
std::string displayName(const std::string& path);

}  // namespace cli
