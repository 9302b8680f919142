#include "rle/Writer.h"

#include <new>
#include <stdexcept>

#include "quantize/QuantizedImage.h"
#include "image/Error.h"
#include "rle/LittleEndian.h"
#include "rle/OutputFile.h"

namespace RLE {

Writer::Writer(const Bitmap& bitmap, const std::string& path, int type, bool useDithering,
               bool useQuantization, int paletteDepth)
    : Writer(viewOf(bitmap), path,
             WriteOptions{type, useDithering, useQuantization ? PaletteMode::Octree : PaletteMode::Exact,
                          paletteDepth, {}}) {}

Writer::Writer(const ImageView& view, const std::string& path, WriteOptions options)
    : view(view), path(path), options(std::move(options)) {}

// Defined here because unique_ptr needs QuantizedImage complete to delete it, and the header only
// declares it.
Writer::~Writer() = default;

template <class Output>
void Writer::encode(Output output) {
    try {
        // Everything that can be refused is settled before the file is opened,
        // so a refused write leaves an existing file as it was.
        validate();
        if (storeType->paletted) settlePalette();
        output();
    } catch (const Error& e) {
        throw e.named(path);
    } catch (const std::bad_alloc& e) {
        throw Error(ErrorKind::OutOfMemory, path, e.what());
    } catch (const std::length_error& e) {
        // A size beyond what any allocation can hold: too large, as the
        // reader says, whatever memory is free.
        throw Error(ErrorKind::TooLarge, path, e.what());
    } catch (const std::exception& e) {
        // A quantizer of the caller's own that fails in its own way.
        throw Error(ErrorKind::InvalidArgument, path, e.what());
    }
}

void Writer::write() {
    // The file is opened inside the callback, which encode reaches only after its checks have
    // passed.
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

void Writer::validate() {
    storeType = Format::findStoreType(static_cast<std::uint32_t>(options.type));
    if (!storeType) throw Error(ErrorKind::Unsupported, "Unsupported RLE type.");
    if (storeType->paletted) depth = &findPaletteDepth(options.paletteDepth);
    // A size the format cannot hold is refused first, on every machine alike:
    // wider rows would be a file that no reader takes (see Format::maxWidth),
    // more rows a row table beyond 32-bit offsets.
    if (view.width > Format::maxWidth || std::uint64_t{4} * view.height > UINT32_MAX)
        throw Error(ErrorKind::TooLarge, "Image too large.");
    checkView(view);
    if (storeType->paletted && options.palette == PaletteMode::Kept && !options.quantizer && !view.indexed())
        throw Error(ErrorKind::InvalidArgument, "Only an indexed image has a palette order to keep.");
}

void Writer::quantize() {
    if (options.sharedPalette && options.sharedPalette->depth != options.paletteDepth)
        throw Error(ErrorKind::InvalidArgument, "The shared palette has another palette depth.");
    QuantizedImage::ShownOpacities shown;
    for (std::uint32_t a = 0; a < shown.size(); ++a)
        shown[a] = static_cast<std::uint8_t>(Format::shownOpacity(*storeType, a));
    quantized = options.sharedPalette
                    ? std::make_unique<QuantizedImage>(view, shown, *options.sharedPalette, options.dither)
                    : std::make_unique<QuantizedImage>(view, shown, options.paletteDepth, options.dither);
    view = quantized->view();
    options.palette = PaletteMode::Kept;
    options.dither = false;  // the remapper has diffused what it should
}

std::uint64_t Writer::paletteBlockSize() const {
    if (!depth) return 0;
    return 4 + std::uint64_t{Format::paletteColorCount} * depth->entrySize;
}

void Writer::writeFile(OutputFile& out) {
    writeHeader(out);
    if (depth) writePalette(out);
    const std::uint64_t tableStart = Format::headerSize + paletteBlockSize();
    // The table is reserved with zeros and filled in once the rows are written.
    out.writeZeros(std::uint64_t{4} * view.height);
    const RowTable table = writePixels(out);
    std::vector<std::uint8_t> dataSize;
    appendLe32(dataSize, table.dataSize);
    // Offset 2 is the zero placeholder writeHeader left after the magic, so the two have to move
    // together.
    out.writeAt(2, dataSize);
    out.writeAt(tableStart, table.bytes);
    out.close();
}

void Writer::writeHeader(OutputFile& out) const {
    std::vector<std::uint8_t> header(Format::magic.begin(), Format::magic.end());
    appendLe32(header, 0);  // dataSize, filled in at the end
    appendLe32(header, view.width);
    appendLe32(header, view.height);
    appendLe32(header, storeType->id);
    appendLe16(header, storeType->paletted ? Format::paletteColorCount : 0);
    out.write(header);
}

}  // namespace RLE
