/*
 * Builds RLE test files in memory, valid or broken on purpose. The chained setters store their
 * values, and bytes() puts header, optional palette, row table, rows and trailing bytes together,
 * working out the data size and, unless a test gives its own, the row offsets. Nothing is
 * validated, so one field can contradict another. bytes() changes no state and can be called again
 * after more rows are added.
 */
#include "support/RleFileBuilder.h"

#include <fstream>
#include <stdexcept>
#include <utility>

namespace vtest {

// Bits above the low 16 are dropped; 0xF800 becomes 00 F8.
void appendLe16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void appendLe32(Bytes& out, std::uint32_t value) {
    appendLe16(out, value & 0xFFFF);
    appendLe16(out, value >> 16);
}

RleFileBuilder::RleFileBuilder(std::uint32_t width, std::uint32_t height, std::uint32_t storeType)
    : width_(width), height_(height), storeType_(storeType) {}

RleFileBuilder& RleFileBuilder::magic(std::string text) {
    magic_ = std::move(text);
    return *this;
}

RleFileBuilder& RleFileBuilder::colorCount(std::uint32_t count) {
    colorCount_ = count;
    return *this;
}

RleFileBuilder& RleFileBuilder::palette32(const std::vector<RLE::Color>& entries) {
    colorCount_ = 256;
    // A type set earlier by paletteType() is kept, and one set later replaces this 5, so the two
    // calls work in either order.
    paletteType_ = paletteType_.value_or(5);
    paletteEntries_.clear();
    // Short lists are padded to 256 entries and longer ones cut, so the palette takes 1024 bytes
    // whatever the test passes.
    for (std::size_t i = 0; i < 256; ++i) {
        RLE::Color c = i < entries.size() ? entries[i] : RLE::Color();
        paletteEntries_.insert(paletteEntries_.end(), {c.blue, c.green, c.red, c.alpha});
    }
    return *this;
}

RleFileBuilder& RleFileBuilder::palette16(const std::vector<std::uint16_t>& entries) {
    colorCount_ = 256;
    paletteType_ = paletteType_.value_or(3);
    paletteEntries_.clear();
    for (std::size_t i = 0; i < 256; ++i) appendLe16(paletteEntries_, i < entries.size() ? entries[i] : 0);
    return *this;
}

RleFileBuilder& RleFileBuilder::paletteType(std::uint32_t type) {
    paletteType_ = type;
    return *this;
}

RleFileBuilder& RleFileBuilder::row(std::initializer_list<std::uint8_t> bytes) {
    return row(Bytes(bytes));
}

RleFileBuilder& RleFileBuilder::row(const Bytes& bytes) {
    // Takes the pending gap and leaves it empty, so it applies to this row alone and gaps_ stays
    // in step with rows_.
    gaps_.push_back(std::exchange(pendingGap_, {}));
    rows_.push_back(bytes);
    return *this;
}

RleFileBuilder& RleFileBuilder::gapBeforeNextRow(Bytes bytes) {
    pendingGap_ = std::move(bytes);
    return *this;
}

RleFileBuilder& RleFileBuilder::rowOffsets(std::vector<std::uint32_t> offsets) {
    // These replace the whole table, so a list shorter than the height also shortens the table in
    // the file.
    offsets_ = std::move(offsets);
    return *this;
}

RleFileBuilder& RleFileBuilder::trailing(Bytes bytes) {
    trailing_ = std::move(bytes);
    return *this;
}

Bytes RleFileBuilder::bytes() const {
    Bytes body;  // everything from the row table on
    std::vector<std::uint32_t> offsets;
    const std::uint32_t tableSize = 4 * height_;
    Bytes rowBytes;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        rowBytes.insert(rowBytes.end(), gaps_[i].begin(), gaps_[i].end());
        // Recorded after the gap, so the offset points at the row itself: with 2 rows and a gap of
        // 1 byte, the first row starts at 8 + 1 = 9.
        offsets.push_back(tableSize + static_cast<std::uint32_t>(rowBytes.size()));
        rowBytes.insert(rowBytes.end(), rows_[i].begin(), rows_[i].end());
    }
    // Rows without bytes (width 0, or rows the test left out) start at the end.
    while (offsets.size() < height_) offsets.push_back(tableSize + static_cast<std::uint32_t>(rowBytes.size()));
    for (std::uint32_t offset : offsets_.value_or(offsets)) appendLe32(body, offset);
    body.insert(body.end(), rowBytes.begin(), rowBytes.end());

    Bytes out(magic_.begin(), magic_.end());
    // Counts the row table, gaps and rows, but not the palette or the trailing bytes.
    appendLe32(out, static_cast<std::uint32_t>(body.size()));
    appendLe32(out, width_);
    appendLe32(out, height_);
    appendLe32(out, storeType_);
    appendLe16(out, colorCount_);
    if (paletteType_) {
        appendLe32(out, *paletteType_);
        out.insert(out.end(), paletteEntries_.begin(), paletteEntries_.end());
    }
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), trailing_.begin(), trailing_.end());
    return out;
}

void RleFileBuilder::writeTo(const std::string& path) const {
    Bytes data = bytes();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A failed open or write leaves the stream in a failed state, so this one check covers those
    // as well as the flush.
    if (!out.flush()) throw std::runtime_error("cannot write fixture " + path);
}

}  // namespace vtest
