#include "rle/Reader.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "rle/ByteCursor.h"
#include "image/Error.h"
#include "image/RowReach.h"
#include "rle/FileInput.h"
#include "rle/Format.h"
#include "platform/Hints.h"

namespace RLE {

namespace {

// Runs work so that every failure leaves as an RLE::Error that names the
// file: the codec's own failures keep their kind, allocation failures keep
// their text.
template <typename Work>
decltype(auto) naming(const std::string& path, Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const Error& e) {
        throw e.named(path);
    } catch (const std::bad_alloc& e) {
        throw Error(ErrorKind::OutOfMemory, path, e.what());
    } catch (const std::length_error& e) {
        throw Error(ErrorKind::TooLarge, path, e.what());
    }
}

// Rows wider than this cannot be decoded into a record; the header alone
// (a probe) may still say what it says.
void checkDecodableWidth(std::uint32_t width) {
    if (width > Format::maxWidth) throw Error(ErrorKind::TooLarge, "Image too large.");
}

void checkInputSize(std::size_t size, const Limits& limits) {
    if (limits.maxInputBytes != 0 && size > limits.maxInputBytes)
        throw Error(ErrorKind::LimitExceeded,
                    "Input exceeds the limit of " + std::to_string(limits.maxInputBytes) + " bytes.");
}

// The target must hold every one of `rows` rows it is given; a mask plane is
// optional.
void checkTarget(const DecodeTarget& target, std::uint32_t width, std::uint64_t rows,
                 const Format::StoreType& type) {
    if (target.layout == PixelLayout::IndexedAlpha8 && !type.paletted)
        throw Error(ErrorKind::Unsupported, "Indexed pixels need a paletted store type.");
    if (width == 0 || rows == 0) return;
    if (!target.pixels) throw Error(ErrorKind::InvalidArgument, "No pixel memory given.");
    if (target.stride / bytesPerPixel(target.layout) < width)
        throw Error(ErrorKind::InvalidArgument, "Stride is too short for a row.");
    if (target.mask && target.maskStride < width)
        throw Error(ErrorKind::InvalidArgument, "Mask stride is too short for a row.");
    if (!rowsWithinReach(target.stride, std::uint64_t{width} * bytesPerPixel(target.layout), rows))
        throw Error(ErrorKind::InvalidArgument, "Stride is too large for the rows.");
    if (target.mask && !rowsWithinReach(target.maskStride, width, rows))
        throw Error(ErrorKind::InvalidArgument, "Mask stride is too large for the rows.");
}

}  // namespace

struct Reader::Frame {
    std::uint32_t storeType;
    std::uint16_t colorCount;
    std::uint32_t paletteType;  // 0 without a palette block
};

Reader::Reader(const std::string& path) : path(path) {}

std::unique_ptr<Bitmap> Reader::read() { return read(Limits{}); }

std::unique_ptr<Bitmap> Reader::read(std::span<const std::uint8_t> bytes) {
    return read(bytes, Limits{});
}

std::unique_ptr<Bitmap> Reader::read(const Limits& limits) {
    return naming(path, [&] {
        std::vector<std::uint8_t> bytes = load(limits);
        return decodeFile(bytes, limits);
    });
}

std::vector<std::uint8_t> Reader::load(const Limits& limits) {
    return naming(path, [&] {
        FileInput file(path);
        file.checkSize(limits.maxInputBytes);
        // A regular file's head is as much of it as one modest read takes:
        // most sprites whole, in the one read they would take anyway. A
        // stream's is the header and palette block, no more.
        constexpr std::size_t regularHead = std::size_t{64} << 10;
        std::vector<std::uint8_t> bytes;
        const std::optional<std::uint64_t> size = file.size();
        file.append(bytes, size ? static_cast<std::size_t>(std::min<std::uint64_t>(*size, regularHead)) : probeBytes);
        try {
            ByteCursor in(bytes);
            readFrame(in, limits);
        } catch (const Error&) {
            return bytes;  // no use reading on: decoding this much tells why
        }
        file.readRest(bytes, limits.maxInputBytes, Format::largestFileBytes(width, height));
        return bytes;
    });
}

std::unique_ptr<Bitmap> Reader::read(std::span<const std::uint8_t> bytes, const Limits& limits) {
    return naming(path, [&] { return decodeFile(bytes, limits); });
}

HeaderInfo Reader::readInto(std::span<const std::uint8_t> bytes, const DecodeTarget& target,
                            const Limits& limits) {
    return naming(path, [&] { return decodeInto(bytes, target, limits); });
}

HeaderInfo Reader::probe(std::span<const std::uint8_t> bytes) {
    return naming(path, [&] {
        ByteCursor in(bytes);
        const Frame frame = readFrame(in, Limits{});
        return headerInfo(frame.storeType, frame.paletteType, frame.colorCount);
    });
}

// Reads the header, then exactly the palette block it announces, so that
// nothing of the row table or the rows is read.
HeaderInfo Reader::probe() {
    return naming(path, [&] {
        FileInput file(path);
        std::vector<std::uint8_t> bytes;
        bytes.reserve(probeBytes);
        file.append(bytes, Format::headerSize);
        if (bytes.size() == Format::headerSize &&
            (bytes[18] | bytes[19] << 8) == Format::paletteColorCount &&
            file.append(bytes, 4) == 4) {
            const std::uint32_t type = bytes[20] | bytes[21] << 8 | bytes[22] << 16 |
                                       std::uint32_t{bytes[23]} << 24;
            const std::size_t entrySize = type == Format::paletteType16   ? 2
                                          : type == Format::paletteType32 ? 4
                                                                          : 0;
            file.append(bytes, entrySize * Format::paletteColorCount);
        }
        ByteCursor in(bytes);
        const Frame frame = readFrame(in, Limits{});
        return headerInfo(frame.storeType, frame.paletteType, frame.colorCount);
    });
}

Reader::Frame Reader::readFrame(ByteCursor& in, const Limits& limits) {
    if (in.size() < Format::headerSize) throw Error(ErrorKind::InvalidFile, "Invalid RLE file.");
    paletteEntries = nullptr;
    paletteSize = 0;
    auto [storeType, colorCount] = readHeader(in);
    const std::uint64_t pixels = std::uint64_t{width} * height;
    if (limits.maxPixels != 0 && pixels > limits.maxPixels)
        throw Error(ErrorKind::LimitExceeded,
                    "Image of " + std::to_string(width) + "x" + std::to_string(height) +
                        " pixels exceeds the limit of " + std::to_string(limits.maxPixels) +
                        " pixels.");
    const std::uint32_t paletteType = colorCount != 0 ? readPalette(in, colorCount) : 0;
    return {storeType, colorCount, paletteType};
}

HeaderInfo Reader::headerInfo(std::uint32_t storeType, std::uint32_t paletteType,
                              std::uint16_t colorCount) const {
    HeaderInfo info;
    info.width = width;
    info.height = height;
    info.storeType = storeType;
    info.description = description;
    info.paletteType = paletteType;
    info.paletteDepth = paletteType == Format::paletteType16   ? 16
                        : paletteType == Format::paletteType32 ? 32
                                                               : 0;
    info.colorCount = colorCount;
    // The entries lie as RLE::Colors do: copied as they are, without first
    // clearing a new vector's entries (a cost paid for every file).
    const auto* entries = reinterpret_cast<const Color*>(paletteEntries);
    info.palette.assign(entries, entries + paletteSize);
    // As the record's: a mask stride of 0, for width 0, means no mask.
    info.hasMask = Format::findStoreType(storeType)->paletted && width != 0;
    return info;
}

struct Reader::Plan {
    Frame frame;
    RowTable rows;
};

Reader::Plan Reader::plan(ByteCursor& in, const Limits& limits) {
    checkInputSize(in.size(), limits);
    const Frame frame = readFrame(in, limits);
    checkDecodableWidth(width);

    const RowTable rows = readRowTable(in);

    // Every count byte covers at most 255 pixels, so each row needs at least
    // ceil(width / 255) bytes; refuse before allocating for rows that cannot be there.
    const std::uint64_t leastRowBytes = (std::uint64_t{width} + 254) / 255;
    if (leastRowBytes * height > in.remaining())
        throw Error(ErrorKind::Truncated, "Unexpected end of file.");
    return {frame, rows};
}

HeaderInfo Reader::readInto(std::span<const std::uint8_t> bytes, const TargetFor& targetFor,
                            const Limits& limits) {
    return naming(path, [&] {
        ByteCursor in(bytes);
        const Plan planned = plan(in, limits);
        // The description moves into the header rather than being copied (a
        // reader is used once; for small sprites the copies cost about as
        // much as allocating the image). The decoding reads the palette
        // where it lies, not from the header's copy.
        std::string text = std::move(description);
        HeaderInfo info = headerInfo(planned.frame.storeType, planned.frame.paletteType, planned.frame.colorCount);
        info.description = std::move(text);
        const DecodeTarget target = targetFor(info);
        checkTarget(target, width, height, *Format::findStoreType(planned.frame.storeType));
        decodeRowsInto(in, planned.frame.storeType, planned.rows, target, width);
        return info;
    });
}

std::unique_ptr<Bitmap> Reader::decodeFile(std::span<const std::uint8_t> bytes, const Limits& limits) {
    ByteCursor in(bytes);
    const Plan planned = plan(in, limits);
    return decodePixels(in, planned.frame.storeType, planned.rows);
}

HeaderInfo Reader::decodeInto(std::span<const std::uint8_t> bytes, const DecodeTarget& target,
                              const Limits& limits) {
    checkInputSize(bytes.size(), limits);
    ByteCursor in(bytes);
    const Frame frame = readFrame(in, limits);
    checkDecodableWidth(width);
    checkTarget(target, width, height, *Format::findStoreType(frame.storeType));

    decodeRowsInto(in, frame.storeType, readRowTable(in), target, width);
    return headerInfo(frame.storeType, frame.paletteType, frame.colorCount);
}

HeaderInfo Reader::readRows(std::span<const std::uint8_t> bytes, std::span<const std::uint32_t> rows,
                            const DecodeTarget& target, const Limits& limits) {
    return naming(path, [&] {
        checkInputSize(bytes.size(), limits);
        ByteCursor in(bytes);
        const Frame frame = readFrame(in, limits);
        checkDecodableWidth(width);
        if (std::any_of(rows.begin(), rows.end(), [&](std::uint32_t row) { return row >= height; }))
            throw Error(ErrorKind::InvalidArgument, "Row beyond the image.");
        // The target holds one row for each row named.
        checkTarget(target, width, rows.size(), *Format::findStoreType(frame.storeType));
        const RowTable table = readRowTable(in);
        decodePickedRowsInto(in, frame.storeType, table, rows, target);
        return headerInfo(frame.storeType, frame.paletteType, frame.colorCount);
    });
}

std::pair<std::uint32_t, std::uint16_t> Reader::readHeader(ByteCursor& in) {
    const std::string magic = in.text(2);
    in.u32();  // dataSize: not needed to decode
    width = in.u32();
    height = in.u32();
    const std::uint32_t storeType = in.u32();
    const std::uint16_t colorCount = in.u16();
    if (magic != Format::magic) throw Error(ErrorKind::InvalidFile, "Invalid RLE file.");
    description.clear();
    const Format::StoreType* type = Format::findStoreType(storeType);
    if (!type) throw Error(ErrorKind::Unsupported, "Unknown store type.");
    description += type->description;
    if (colorCount != 0 && colorCount != Format::paletteColorCount)
        throw Error(ErrorKind::InvalidFile, "Unexpected number of colors.");
    return {storeType, colorCount};
}

std::uint32_t Reader::readPalette(ByteCursor& in, std::uint16_t colorCount) {
    paletteEntries = nullptr;
    paletteSize = 0;
    const std::uint32_t paletteType = in.u32();
    // The entries' cache lines, for a file just loaded, are requested all at
    // once rather than one miss after another when first read.
    const std::size_t ahead = std::min<std::size_t>(in.remaining(), std::size_t{4} * colorCount);
    for (std::size_t at = 0; at < ahead; at += 64) platform::prefetch(in.current() + at);
    const std::string count = std::to_string(colorCount);
    if (paletteType == Format::paletteType16) {
        description.append(Format::palette16Description).append(count).append(Format::palette16Closing);
        in.need(std::size_t{2} * colorCount);
        convertedPalette.clear();
        convertedPalette.reserve(colorCount);
        for (std::uint32_t i = 0; i < colorCount; ++i) {
            const std::uint16_t v = in.u16();
            convertedPalette.emplace_back(0, Format::red565(v), Format::green565(v), Format::blue565(v));
        }
        static_assert(sizeof(Color) == 4);
        paletteEntries = reinterpret_cast<const std::uint8_t*>(convertedPalette.data());
    } else if (paletteType == Format::paletteType32) {
        description.append(Format::palette32Description).append(count).append(Format::palette32Closing);
        // An entry's bytes are those of an RLE::Color in memory order, so
        // the entries are used where they are.
        const std::size_t bytes = std::size_t{4} * colorCount;
        in.need(bytes);
        paletteEntries = in.current();
        in.skip(bytes);
    } else {
        throw Error(ErrorKind::Unsupported, "Unknown palette type.");
    }
    paletteSize = colorCount;
    return paletteType;
}

RowTable Reader::readRowTable(ByteCursor& in) {
    // A table that does not fit the file is refused before any entry is read.
    const RowTable rows{in.current(), static_cast<std::uint32_t>(in.position())};
    const std::uint64_t bytes = std::uint64_t{4} * height;
    in.need(bytes);
    in.skip(static_cast<std::size_t>(bytes));
    return rows;
}

}  // namespace RLE
