#pragma once

#include <cstdint>

namespace Corvisk {

// What a file may make a read take in and allocate; 0 means no limit. A file
// beyond them fails with RLEErrorKind::LimitExceeded before any pixel buffer
// is allocated, and a file larger than MaxInputBytes is not read beyond that.
struct RLELimits {
    std::uint64_t MaxPixels = 0;      // width * height
    std::uint64_t MaxInputBytes = 0;  // size of the file or of the bytes given
};

}  // namespace Corvisk
