#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "image/Bitmap.h"
#include "image/ImageView.h"
#include "rle/Format.h"
#include "rle/PaletteDepth.h"
#include "rle/PaletteLookup.h"
#include "rle/WriteOptions.h"

namespace RLE {

class OutputFile;
class QuantizedImage;

// Turns one image into one RLE file of a chosen store type (1, 3, 6, 7, 8 or
// 9). For the paletted store types 1 and 9 the palette comes from the exact
// colour picker, the octree, a quantizer of the caller's own or the image's
// own palette (WriteOptions); the palette depth (16 or 32) is the size of a
// written palette entry. With dithering each pixel's error is spread to its
// neighbours not yet written.
//
// The image is a view of caller memory or an image record, borrowed: it must
// outlive the writer. The constructors only store their arguments. write(),
// or writeToMemory() for callers that keep sprites elsewhere (archives,
// pipes), is called once; both give the same bytes, and the path names the
// file in messages. Every failure leaves it as an RLE::Error (a
// std::runtime_error) whose name is the path and whose text is the path, ": "
// and the message; its kind tells what went wrong. The view, the store type,
// the palette depth and the palette are settled before the file is touched,
// so those failures leave an existing file as it was. A file is written under
// a temporary name beside it and renamed over it once complete (see
// OutputFile), so no failure destroys the file that was there.
class Writer {
public:
    Writer(const Bitmap& bitmap, const std::string& path, int type, bool useDithering,
           bool useQuantization, int paletteDepth);
    Writer(const ImageView& view, const std::string& path, WriteOptions options);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void write();
    // Encodes the file into memory instead, touching no file.
    std::vector<std::uint8_t> writeToMemory();

    // Once written: where the palette came from (PaletteMode::Auto answered
    // as Exact or as its fallback); nothing for the store types without a
    // palette. With a quantizer of the caller's own, which builds the palette
    // whatever the mode, the mode given.
    std::optional<PaletteMode> paletteUsed() const { return used; }

private:
    // Settles everything that can be refused, then runs output, which opens
    // the output and writes the file to it.
    template <class Output>
    void encode(Output output);
    void validate();
    // PaletteBuilding.cpp: the palette of a paletted store type, chosen and
    // built (PaletteMode::Auto resolved) before the file is touched.
    void settlePalette();
    // PaletteMode::Quantize: the image is remapped first and then written
    // keeping that palette and those indices.
    void quantize();
    void writeFile(OutputFile& out);
    void writeHeader(OutputFile& out) const;
    std::uint64_t paletteBlockSize() const;
    // PaletteBuilding.cpp
    PaletteSource createPalette() const;
    template <class Sampled>
    void addSamples(Sampled& target) const;
    void writePalette(OutputFile& out) const;
    // RunEncoding.cpp: writes the rows after the reserved row offset table.
    struct RowTable {
        std::vector<std::uint8_t> bytes;  // the offsets, 4 bytes each
        std::uint32_t dataSize;           // from the table to the end of the file
    };
    RowTable writePixels(OutputFile& out);
    // Runs encodeRow(y, buffer) -> end of the row's bytes for every row.
    template <class EncodeRow>
    RowTable writeRows(OutputFile& out, EncodeRow encodeRow);
    // Straight from 4-byte pixels: the store types without palette, undithered.
    template <class Pixel, bool rgba>
    RowTable encodeDirect(OutputFile& out);
    // Through the two row buffers, which dithering changes as it goes.
    template <class Pixel, class Palette>
    RowTable encodeBuffered(OutputFile& out, Palette& palette);
    void loadRow(std::uint32_t y);

    ImageView view;
    std::string path;
    WriteOptions options;
    std::unique_ptr<QuantizedImage> quantized;  // what view shows after quantize()
    // Resolved once by validate().
    const Format::StoreType* storeType = nullptr;
    const PaletteDepth* depth = nullptr;  // paletted store types only
    std::optional<PaletteSource> palette;
    std::optional<PaletteMode> used;
    // The row being encoded and the row below, width + 1 + rowPadding
    // entries each (see RowBuffers in rle/Diffusion.h).
    std::vector<Color> rowColors;
    std::vector<Color> nextRowColors;
    std::vector<std::uint8_t> rowAlpha;
    std::vector<std::uint8_t> nextRowAlpha;
    // With dithering, the errors kept for the row below (RowBuffers).
    std::vector<std::int16_t> colorErrors;
    std::vector<std::int16_t> opacityErrors;
};

}  // namespace RLE
