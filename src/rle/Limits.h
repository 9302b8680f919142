#pragma once

#include <cstdint>

namespace RLE {

// What a file may make the reader take in and allocate; 0 means no limit.
// A file beyond them fails with ErrorKind::LimitExceeded before any pixel
// buffer is allocated: the pixel count is known from the header, and a file
// larger than maxInputBytes is not read beyond that size.
struct Limits {
    std::uint64_t maxPixels = 0;      // width * height
    std::uint64_t maxInputBytes = 0;  // size of the file or of the bytes given
};

}  // namespace RLE
