#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "image/Color.h"

namespace vtest {

using Bytes = std::vector<std::uint8_t>;

void appendLe16(Bytes& out, std::uint32_t value);
void appendLe32(Bytes& out, std::uint32_t value);

// Builds RLE files byte by byte, so tests state exactly what a file holds.
// By default the row offset table and dataSize are computed from the rows;
// every field can be overridden to make broken files.
class RleFileBuilder {
public:
    RleFileBuilder(std::uint32_t width, std::uint32_t height, std::uint32_t storeType);

    RleFileBuilder& magic(std::string text);
    RleFileBuilder& colorCount(std::uint32_t count);  // without a palette block
    // A palette block of 256 entries; shorter lists are padded with zero entries.
    RleFileBuilder& palette32(const std::vector<RLE::Color>& entries);
    RleFileBuilder& palette16(const std::vector<std::uint16_t>& entries);
    RleFileBuilder& paletteType(std::uint32_t type);  // overrides the block's type field
    // Appends one row's bytes (counts and pixel bytes).
    RleFileBuilder& row(std::initializer_list<std::uint8_t> bytes);
    RleFileBuilder& row(const Bytes& bytes);
    // Bytes between the table (or the previous row) and the next row added.
    RleFileBuilder& gapBeforeNextRow(Bytes bytes);
    // Replaces the computed row offset table.
    RleFileBuilder& rowOffsets(std::vector<std::uint32_t> offsets);
    RleFileBuilder& trailing(Bytes bytes);

    Bytes bytes() const;
    void writeTo(const std::string& path) const;

private:
    std::uint32_t width_, height_, storeType_;
    std::string magic_ = "RL";
    std::uint32_t colorCount_ = 0;
    std::optional<std::uint32_t> paletteType_;
    Bytes paletteEntries_;
    std::vector<Bytes> rows_;
    std::vector<Bytes> gaps_;
    Bytes pendingGap_;
    std::optional<std::vector<std::uint32_t>> offsets_;
    Bytes trailing_;
};

}  // namespace vtest
