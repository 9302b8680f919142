#pragma once

#include <cstdint>

namespace RLE {

// Whether rows of rowBytes bytes, stride bytes apart (the stride's magnitude:
// a negative one walks up through memory), all lie within PTRDIFF_MAX bytes
// of the first row, so that the address of every byte of them is an offset
// from the first that no pointer arithmetic overflows. A stride near
// SIZE_MAX would otherwise wrap around to memory before the first row.
constexpr bool rowsWithinReach(std::uint64_t stride, std::uint64_t rowBytes, std::uint64_t rows) {
    constexpr std::uint64_t most = PTRDIFF_MAX;
    if (rows == 0) return true;
    if (stride > most || rowBytes > most) return false;
    return rows == 1 || stride == 0 || rows - 1 <= (most - rowBytes) / stride;
}

}  // namespace RLE
