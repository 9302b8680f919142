#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "image/Error.h"

namespace RLE {

// Reads little-endian fields from bytes held in memory. Every read is
// bounds-checked: one that runs past the end fails with "Unexpected end of file."
class ByteCursor {
public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t position() const { return pos_; }
    std::size_t size() const { return bytes_.size(); }
    std::size_t remaining() const { return bytes_.size() - pos_; }
    const std::uint8_t* current() const { return bytes_.data() + pos_; }

    // 64-bit, so that a count computed from header fields cannot wrap on a
    // 32-bit target and pass.
    void need(std::uint64_t count) const {
        if (count > remaining()) throw Error(ErrorKind::Truncated, "Unexpected end of file.");
    }
    void skip(std::size_t count) {
        need(count);
        pos_ += count;
    }

    std::uint8_t u8() {
        need(1);
        return bytes_[pos_++];
    }
    std::uint16_t u16() {
        need(2);
        auto v = static_cast<std::uint16_t>(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        return v;
    }
    std::uint32_t u32() {
        std::uint32_t low = u16();
        return low | std::uint32_t{u16()} << 16;
    }
    std::string text(std::size_t count) {
        need(count);
        std::string s(reinterpret_cast<const char*>(current()), count);
        pos_ += count;
        return s;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace RLE
