#pragma once

#include <cstdint>

namespace RLE {

// The row offset table of a file, read where it lies in the file's bytes:
// where row i starts, counted from the file's first byte. The sum is taken
// modulo 2^32, as a 32-bit offset is; a start beyond the file never matches
// where a row can begin.
struct RowTable {
    const std::uint8_t* entries = nullptr;  // 4 bytes per row
    std::uint32_t tableStart = 0;           // where the table begins in the file

    std::uint32_t start(std::uint32_t row) const {
        const std::uint8_t* p = entries + std::uint64_t{4} * row;
        return tableStart + (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24);
    }
};

}  // namespace RLE
