#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/Bitmap.h"

namespace RLE {

class OutputFile;
class PaletteLookup;
class Quantizer;

// Turns one image record into one RLE file of a chosen store type (1, 3, 6, 7,
// 8 or 9). For the paletted store types 1 and 9 the palette comes from the
// exact colour picker or, with useQuantization, from the octree; paletteDepth
// (16 or 32) is the size of a written palette entry. With useDithering each
// pixel's error is spread to its neighbours not yet written.
//
// The constructor only stores its arguments; the image is borrowed and must
// outlive the writer. write(), or writeToMemory() for callers that keep
// sprites elsewhere (archives, pipes), is called once; both give the same
// bytes, and the path names the file in messages. Every failure leaves it as an
// RLE::Error (a std::runtime_error) whose name is the path and whose text is
// the path, ": " and the message; its kind tells what went wrong. The store
// type, the palette depth and the palette are settled before the file is
// opened, so those failures leave an existing file as it was; a failure after
// opening leaves a partly written file (the bytes that had reached it).
class Writer {
public:
    Writer(const Bitmap& bitmap, const std::string& path, int type, bool useDithering,
           bool useQuantization, int paletteDepth);
    ~Writer();
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void write();
    // Encodes the file into memory instead, touching no file.
    std::vector<std::uint8_t> writeToMemory();

private:
    bool paletted() const;
    void validate() const;
    // Settles everything that can be refused, then runs output, which opens
    // the output and writes the file to it.
    template <class Output>
    void encode(Output output);
    void writeFile(OutputFile& out);
    void writeHeader(OutputFile& out) const;
    std::uint64_t paletteBlockSize() const;
    // PaletteBuilding.cpp
    void createPalette();
    template <class Sampled>
    void addSamples(Sampled& target) const;
    void writePalette(OutputFile& out) const;
    // RunEncoding.cpp: writes the rows after the reserved row offset table.
    struct RowTable {
        std::vector<std::uint8_t> bytes;  // the offsets, 4 bytes each
        std::uint32_t dataSize;           // from the table to the end of the file
    };
    RowTable writePixels(OutputFile& out);
    void loadRow(std::uint32_t y);
    // The colour of an index of an Indexed8Bpp image; transparent black
    // beyond the image's palette.
    Color imageColor(std::uint8_t index) const;

    const Bitmap& bitmap;
    std::string path;
    int type;
    bool useDithering;
    bool useQuantization;
    int paletteDepth;
    std::unique_ptr<Quantizer> quantizer;
    std::unique_ptr<PaletteLookup> paletteLookup;
    // The row being encoded and the row below, width + 1 entries each (see
    // RowBuffers in rle/Diffusion.h).
    std::vector<Color> rowColors;
    std::vector<Color> nextRowColors;
    std::vector<std::uint8_t> rowAlpha;
    std::vector<std::uint8_t> nextRowAlpha;
};

}  // namespace RLE
