/*
 * Builds small PNG and RLE test files in memory and returns them as bytes; nothing here touches
 * the disk. Two of the PNG functions write a whole file, from the signature through IHDR to IEND,
 * while the third splices one more chunk into a finished PNG. They share one chunk writer, which
 * adds length and checksum, and zlib makes their compressed data. The RLE functions lay out the
 * run bytes of a row themselves and leave the rest of the file to RleFileBuilder.
 */
#include "Bombs.h"

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace vtest {

namespace {

// Most significant byte first, as PNG stores its integers: 0x01020304 is appended as 1, 2, 3, 4.
void appendBe32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the checksum covers type and data, so typeAt is taken
// after the length is written. The type must point at four characters at least.
void appendChunk(Bytes& out, const char* type, const Bytes& data) {
    appendBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const auto crc = ::crc32(0, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    appendBe32(out, static_cast<std::uint32_t>(crc));
}

// Deflates `count` bytes of `fill` without holding them.
Bytes deflated(std::uint64_t count, std::uint8_t fill) {
    z_stream z{};
    if (deflateInit(&z, Z_BEST_SPEED) != Z_OK) throw std::runtime_error("deflateInit");
    const Bytes zeros(1 << 20, fill);
    Bytes out;
    Bytes buffer(1 << 16);
    // The round that uses up count passes Z_FINISH and is the last. A count of 2.5 MiB takes three
    // rounds of 1, 1 and 0.5 MiB; a count of 0 still takes one, which closes an empty stream.
    for (int flush = Z_NO_FLUSH; flush != Z_FINISH;) {
        const std::uint64_t step = std::min<std::uint64_t>(count, zeros.size());
        count -= step;
        flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = const_cast<Bytef*>(zeros.data());
        z.avail_in = static_cast<uInt>(step);
        // A full buffer may mean that more output is waiting, so deflate is called again with the
        // same flush until it leaves room.
        do {
            z.next_out = buffer.data();
            z.avail_out = static_cast<uInt>(buffer.size());
            deflate(&z, flush);
            out.insert(out.end(), buffer.data(), z.next_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return out;
}

}  // namespace

Bytes rleBomb(std::uint32_t width) {
    Bytes row;
    std::uint32_t left = width;
    while (left > 0) {
        const std::uint32_t transparent = std::min<std::uint32_t>(left, 255);
        left -= transparent;
        row.push_back(static_cast<std::uint8_t>(transparent));
        // A row may end on a transparent run: width 600 gives the bytes 255, 255, 90.
        if (left == 0) break;
        const std::uint32_t shadows = std::min<std::uint32_t>(left, 255);
        left -= shadows;
        row.push_back(static_cast<std::uint8_t>(shadows));
    }
    return RleFileBuilder(width, 1, 6).row(row).bytes();
}

Bytes pngBomb(std::uint32_t width, std::uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    appendBe32(header, width);
    appendBe32(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, not interlaced
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", deflated(1, 0));
    appendChunk(png, "IEND", {});
    return png;
}

Bytes withTextBomb(const Bytes& png, std::uint64_t inflated) {
    // 8 bytes of signature, then the IHDR chunk: 4 length, 4 type, 13 data, 4 checksum. The PNG
    // passed in must hold these 33 bytes.
    const std::size_t afterHeader = 8 + 25;
    Bytes out(png.begin(), png.begin() + afterHeader);
    // The keyword, its terminating zero, then compression method 0 (deflate).
    Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 0};
    const Bytes compressed = deflated(inflated, 'a');
    text.insert(text.end(), compressed.begin(), compressed.end());
    appendChunk(out, "zTXt", text);
    out.insert(out.end(), png.begin() + afterHeader, png.end());
    return out;
}

Bytes palettePng(std::uint8_t bitDepth, std::uint32_t entries, const std::vector<std::uint8_t>& indices) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    Bytes header;
    appendBe32(header, static_cast<std::uint32_t>(indices.size()));
    appendBe32(header, 1);
    header.insert(header.end(), {bitDepth, 3, 0, 0, 0});
    appendChunk(png, "IHDR", header);
    Bytes palette;
    for (std::uint32_t i = 0; i < entries; ++i)
        palette.insert(palette.end(), 3, static_cast<std::uint8_t>(i));
    appendChunk(png, "PLTE", palette);
    Bytes row((indices.size() * bitDepth + 7) / 8 + 1, 0);  // filter byte 0, then packed samples
    for (std::size_t x = 0; x < indices.size(); ++x) {
        const std::size_t bit = x * bitDepth;
        // Samples fill each byte from its high bits: at 2 bits, x = 1 starts at bit 2 and is
        // shifted left by 8 - 2 - 2 = 4. An index must fit in bitDepth bits, or it would spill
        // into its neighbour.
        row[1 + bit / 8] |= static_cast<std::uint8_t>(indices[x] << (8 - bitDepth - bit % 8));
    }
    uLongf size = compressBound(static_cast<uLong>(row.size()));
    Bytes data(size);
    if (compress(data.data(), &size, row.data(), static_cast<uLong>(row.size())) != Z_OK)
        throw std::runtime_error("compress");
    // compressBound gave an upper limit; compress has set size to the bytes really written.
    data.resize(size);
    appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", {});
    return png;
}

Bytes rleSquareBomb(std::uint32_t side) {
    RleFileBuilder file(side, side, 9);
    file.palette32({RLE::Color(0, 255, 0, 0)});
    Bytes row;
    std::uint32_t transparent = side - 1;
    // Stops at 255 or less, so that the last count fits in a byte: side 600 has 599 transparent
    // pixels, written as 255, 0, 255, 0, 89 and then 1, 0 for the opaque one. The side must be at
    // least 1, since side - 1 is unsigned.
    for (; transparent > 255; transparent -= 255) row.insert(row.end(), {255, 0});
    row.insert(row.end(), {static_cast<std::uint8_t>(transparent), 1, 0});
    for (std::uint32_t y = 0; y < side; ++y) file.row(row);
    return file.bytes();
}

}  // namespace vtest
