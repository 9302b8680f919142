#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/Bitmap.h"

namespace RLE {

class ByteCursor;

// Turns one RLE file into a new image record of 32-bit pixels, plus a mask
// plane for the paletted store types. Every failure reaches the caller as an
// RLE::Error (a std::runtime_error) whose text is the path, ": " and the
// message, and which carries the kind of failure.
//
// The file is read into memory once and decoded from there; read(bytes)
// decodes bytes the caller already holds, with the path standing only for the
// name in messages. A reader is used for one read.
class Reader {
public:
    explicit Reader(const std::string& path);

    std::unique_ptr<Bitmap> read();
    std::unique_ptr<Bitmap> read(std::span<const std::uint8_t> bytes);

private:
    std::unique_ptr<Bitmap> decodeFile(std::span<const std::uint8_t> bytes);
    // Returns the store type and the colour count.
    std::pair<std::uint32_t, std::uint16_t> readHeader(ByteCursor& in);
    void readPalette(ByteCursor& in, std::uint16_t colorCount);
    std::vector<std::uint32_t> readRowOffsets(ByteCursor& in, std::uint32_t tableStart);
    std::unique_ptr<Bitmap> decodePixels(ByteCursor& in, std::uint32_t storeType,
                                         const std::vector<std::uint32_t>& rowStarts);

    std::string path;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::string description;
    std::vector<Color> palette;
    auto_array<unsigned char> data;
    auto_array<unsigned char> maskData;
};

}  // namespace RLE
