#pragma once

#include <cstdint>
#include <vector>

namespace RLE {

// Every multi-byte number in an RLE file is little-endian.
inline void appendLe16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void appendLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    appendLe16(out, value);
    appendLe16(out, value >> 16);
}

// Stores a 16-bit value at out and advances out past it.
inline void putLe16(std::uint8_t*& out, std::uint32_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
    out += 2;
}

inline void putLe32(std::uint8_t*& out, std::uint32_t value) {
    putLe16(out, value);
    putLe16(out, value >> 16);
}

}  // namespace RLE
