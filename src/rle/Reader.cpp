#include "rle/Reader.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

#include <sys/stat.h>

#include "rle/ByteCursor.h"
#include "rle/Error.h"
#include "rle/Format.h"

namespace RLE {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads the whole file once. The size measured at opening is only a hint:
// a file that grows or shrinks meanwhile is read up to its end as it is then.
std::vector<std::uint8_t> readWholeFile(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    struct stat info {};
    if (!file || ::fstat(::fileno(file.get()), &info) != 0 || S_ISDIR(info.st_mode))
        throw Error(ErrorKind::Io, "Unable to open file.");
    std::vector<std::uint8_t> bytes;
    if (S_ISREG(info.st_mode)) bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[1 << 16];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, file.get()))
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(file.get())) throw Error(ErrorKind::Io, "Unable to read file.");
    return bytes;
}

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

}  // namespace

Reader::Reader(const std::string& path) : path(path) {}

std::unique_ptr<Bitmap> Reader::read() {
    return naming(path, [&] {
        std::vector<std::uint8_t> bytes = readWholeFile(path);
        return decodeFile(bytes);
    });
}

std::unique_ptr<Bitmap> Reader::read(std::span<const std::uint8_t> bytes) {
    return naming(path, [&] { return decodeFile(bytes); });
}

std::unique_ptr<Bitmap> Reader::decodeFile(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < Format::headerSize) throw Error(ErrorKind::InvalidFile, "Invalid RLE file.");
    ByteCursor in(bytes);
    auto [storeType, colorCount] = readHeader(in);
    if (colorCount != 0) readPalette(in, colorCount);
    if (width > Format::maxWidth) throw Error(ErrorKind::TooLarge, "Image too large.");

    const std::size_t tableStart = in.position();
    std::vector<std::uint32_t> rowStarts =
        readRowOffsets(in, static_cast<std::uint32_t>(tableStart));

    // Every count byte covers at most 255 pixels, so each row needs at least
    // ceil(width / 255) bytes; refuse before allocating for rows that cannot be there.
    const std::uint64_t leastRowBytes = (std::uint64_t{width} + 254) / 255;
    if (leastRowBytes * height > in.remaining()) throw Error(ErrorKind::Truncated, "Unexpected end of file.");
    return decodePixels(in, storeType, rowStarts);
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

void Reader::readPalette(ByteCursor& in, std::uint16_t colorCount) {
    palette.clear();
    const std::uint32_t paletteType = in.u32();
    const std::string count = std::to_string(colorCount);
    if (paletteType == Format::paletteType16) {
        description.append(" (paletted 16 bit, ").append(count).append(" colors)");
        in.need(std::size_t{2} * colorCount);
        palette.reserve(colorCount);
        for (std::uint32_t i = 0; i < colorCount; ++i) {
            const std::uint16_t v = in.u16();
            palette.emplace_back(0, Format::red565(v), Format::green565(v), Format::blue565(v));
        }
    } else if (paletteType == Format::paletteType32) {
        description.append(" (paletted 32 bit, ").append(count).append(" colors + team color)");
        // An entry's bytes are those of an RLE::Color in memory order.
        palette.resize(colorCount);
        const std::size_t bytes = std::size_t{4} * colorCount;
        in.need(bytes);
        std::memcpy(palette.data(), in.current(), bytes);
        in.skip(bytes);
    } else {
        throw Error(ErrorKind::Unsupported, "Unknown palette type.");
    }
}

std::vector<std::uint32_t> Reader::readRowOffsets(ByteCursor& in, std::uint32_t tableStart) {
    // A table that does not fit the file is refused before any entry is read
    // or room for billions of rows is reserved.
    const std::size_t bytes = std::size_t{4} * height;
    in.need(bytes);
    std::vector<std::uint32_t> rowStarts(height);
    const std::uint8_t* p = in.current();
    for (std::uint32_t& start : rowStarts) {
        start = tableStart + (p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24);
        p += 4;
    }
    in.skip(bytes);
    return rowStarts;
}

}  // namespace RLE
