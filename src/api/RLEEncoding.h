#pragma once

#include <cstdint>
#include <vector>

namespace Corvisk {

// An RLE file encoded into memory, and which palette it got.
struct RLEEncoding {
    std::vector<std::uint8_t> Bytes;
    // The palette (types 1 and 9) is the quantizer's rather than the exact one.
    bool Quantized = false;
};

}  // namespace Corvisk
