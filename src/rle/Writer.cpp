#include "rle/Writer.h"

#include <new>
#include <stdexcept>

#include "quantize/Quantizer.h"
#include "rle/Error.h"
#include "rle/Format.h"
#include "rle/LittleEndian.h"
#include "rle/OutputFile.h"
#include "rle/PaletteDepth.h"
#include "rle/PaletteLookup.h"

namespace RLE {

Writer::Writer(const Bitmap& bitmap, const std::string& path, int type, bool useDithering,
               bool useQuantization, int paletteDepth)
    : bitmap(bitmap), path(path), type(type), useDithering(useDithering),
      useQuantization(useQuantization), paletteDepth(paletteDepth) {}

Writer::~Writer() = default;

template <class Output>
void Writer::encode(Output output) {
    try {
        // Everything that can be refused is settled before the file is opened,
        // so a refused write leaves an existing file as it was.
        validate();
        if (paletted()) createPalette();
        if (std::uint64_t{4} * bitmap.height > UINT32_MAX) throw Error(ErrorKind::TooLarge, "Image too large.");
        output();
    } catch (const Error& e) {
        throw e.named(path);
    } catch (const std::bad_alloc& e) {
        throw Error(ErrorKind::OutOfMemory, path, e.what());
    } catch (const std::length_error& e) {
        throw Error(ErrorKind::OutOfMemory, path, e.what());
    } catch (const std::exception& e) {
        // A quantizer of the caller's own that fails in its own way.
        throw Error(ErrorKind::InvalidArgument, path, e.what());
    }
}

void Writer::write() {
    encode([this] {
        OutputFile file(path);
        writeFile(file);
    });
}

std::vector<std::uint8_t> Writer::writeToMemory() {
    OutputFile memory;
    encode([this, &memory] { writeFile(memory); });
    return std::move(memory).bytes();
}

bool Writer::paletted() const {
    const Format::StoreType* storeType = Format::findStoreType(static_cast<std::uint32_t>(type));
    return storeType && storeType->paletted;
}

void Writer::validate() const {
    if (!Format::findStoreType(static_cast<std::uint32_t>(type)))
        throw Error(ErrorKind::Unsupported, "Unsupported RLE type.");
    if (paletted()) findPaletteDepth(paletteDepth);
}

std::uint64_t Writer::paletteBlockSize() const {
    if (!paletted()) return 0;
    return 4 + std::uint64_t{Format::paletteColorCount} * findPaletteDepth(paletteDepth).entrySize;
}

void Writer::writeFile(OutputFile& out) {
    writeHeader(out);
    if (paletted()) writePalette(out);
    const std::uint64_t tableStart = Format::headerSize + paletteBlockSize();
    // The table is reserved with zeros and filled in once the rows are written.
    out.writeZeros(std::uint64_t{4} * bitmap.height);
    const RowTable table = writePixels(out);
    std::vector<std::uint8_t> dataSize;
    appendLe32(dataSize, table.dataSize);
    out.writeAt(2, dataSize);
    out.writeAt(tableStart, table.bytes);
    out.close();
}

void Writer::writeHeader(OutputFile& out) const {
    std::vector<std::uint8_t> header(Format::magic.begin(), Format::magic.end());
    appendLe32(header, 0);  // dataSize, filled in at the end
    appendLe32(header, bitmap.width);
    appendLe32(header, bitmap.height);
    appendLe32(header, static_cast<std::uint32_t>(type));
    appendLe16(header, paletted() ? Format::paletteColorCount : 0);
    out.write(header);
}

}  // namespace RLE
