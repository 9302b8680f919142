#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "image/Bitmap.h"
#include "rle/DecodeTarget.h"
#include "rle/Format.h"
#include "rle/HeaderInfo.h"
#include "rle/Limits.h"
#include "rle/RowTable.h"

namespace RLE {

class ByteCursor;

// Turns one RLE file into a new image record of 32-bit pixels, plus a mask
// plane for the paletted store types. Every failure reaches the caller as an
// RLE::Error (a std::runtime_error) whose text is the path, ": " and the
// message, and which carries the kind of failure.
//
// The file is read into memory once and decoded from there; the overloads
// with bytes decode bytes the caller already holds, with the path standing
// only for the name in messages. A reader is used for one read.
class Reader {
public:
    // The most bytes probe needs: the header and the largest palette block.
    static constexpr std::size_t probeBytes = Format::largestHead;

    explicit Reader(const std::string& path);

    std::unique_ptr<Bitmap> read();
    std::unique_ptr<Bitmap> read(std::span<const std::uint8_t> bytes);
    // The same, refusing files beyond the limits before allocating pixels.
    std::unique_ptr<Bitmap> read(const Limits& limits);
    std::unique_ptr<Bitmap> read(std::span<const std::uint8_t> bytes, const Limits& limits);

    // Decodes into caller memory (see DecodeTarget) and returns what the
    // header says. Fails with ErrorKind::InvalidArgument for a target too
    // small for a row, and ErrorKind::Unsupported for the indexed layout of
    // a store type without a palette.
    HeaderInfo readInto(std::span<const std::uint8_t> bytes, const DecodeTarget& target,
                        const Limits& limits = {});

    // The same in one pass into memory the caller allocates for the image:
    // targetFor is called once with the header, after everything that
    // read(bytes, limits) refuses before it allocates pixels (the limits, the
    // header, palette block and row table, rows that the bytes cannot hold)
    // has been refused, and gives the memory to decode into.
    using TargetFor = std::function<DecodeTarget(const HeaderInfo&)>;
    HeaderInfo readInto(std::span<const std::uint8_t> bytes, const TargetFor& targetFor,
                        const Limits& limits = {});

    // Decodes only the rows that `rows` names (each below the height, in any
    // order), the i-th into row i of target, for previews of images of any
    // size: what is read and decoded follows the rows named, and rows not
    // named are neither read nor checked. Fails as readInto does, and with
    // ErrorKind::InvalidArgument for a row beyond the image.
    HeaderInfo readRows(std::span<const std::uint8_t> bytes, std::span<const std::uint32_t> rows,
                        const DecodeTarget& target, const Limits& limits = {});

    // The bytes of the file at path that a read of it can use, for decoding
    // with the bytes overloads: the header and palette block are read first,
    // and when they are those of an RLE file within the limits (else reading
    // stops there, and decoding them tells what is wrong), the rest up to
    // the largest file of the picture they announce (Format::largestFileBytes),
    // so that no stream or padded file is read further. A regular file
    // beyond limits.maxInputBytes is refused unread, a stream once it goes
    // beyond it (ErrorKind::LimitExceeded).
    std::vector<std::uint8_t> load(const Limits& limits = {});

    // The header and palette block alone: probe() reads no more of the file
    // than they take, probe(bytes) needs no more than probeBytes of them.
    HeaderInfo probe();
    HeaderInfo probe(std::span<const std::uint8_t> bytes);

private:
    struct Frame;
    Frame readFrame(ByteCursor& in, const Limits& limits);
    struct Plan;
    Plan plan(ByteCursor& in, const Limits& limits);
    std::unique_ptr<Bitmap> decodeFile(std::span<const std::uint8_t> bytes, const Limits& limits);
    HeaderInfo decodeInto(std::span<const std::uint8_t> bytes, const DecodeTarget& target,
                          const Limits& limits);
    HeaderInfo headerInfo(std::uint32_t storeType, std::uint32_t paletteType, std::uint16_t colorCount) const;
    // Returns the store type and the colour count.
    std::pair<std::uint32_t, std::uint16_t> readHeader(ByteCursor& in);
    // Returns the palette type.
    std::uint32_t readPalette(ByteCursor& in, std::uint16_t colorCount);
    RowTable readRowTable(ByteCursor& in);
    std::unique_ptr<Bitmap> decodePixels(ByteCursor& in, std::uint32_t storeType, const RowTable& rows);
    void decodeRowsInto(ByteCursor& in, std::uint32_t storeType, const RowTable& rows,
                        const DecodeTarget& target, std::size_t maskRowBytes);
    void decodePickedRowsInto(ByteCursor& in, std::uint32_t storeType, const RowTable& rows,
                              std::span<const std::uint32_t> picks, const DecodeTarget& target);

    std::string path;
    std::uint32_t height = 0;
    std::uint32_t width = 0;
    std::string description;
    // The palette's entries, 4 bytes each as an RLE::Color lies in memory:
    // where they lie in the bytes being read for a 32-bit palette (which
    // outlive every use within one read), else in convertedPalette.
    const std::uint8_t* paletteEntries = nullptr;
    std::uint32_t paletteSize = 0;
    std::vector<Color> convertedPalette;
    auto_array<unsigned char> data;
    auto_array<unsigned char> maskData;
};

}  // namespace RLE
