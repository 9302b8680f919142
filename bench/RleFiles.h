#pragma once

// Vantrel's side of the inputs: the images of a set written as RLE files of
// each store type, and scratch paths on a memory file system for the writer.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Corpus.h"

namespace bench {

using Bytes = std::vector<std::uint8_t>;

struct Encoding {
    int type;
    bool useDithering;
    bool useQuantization;
};

inline constexpr int paletteDepth = 32;

// A path in a directory of this process on a memory file system (/dev/shm
// when there is one), removed when the program ends.
const std::string& scratchPath();

// Creates or truncates the file and writes the bytes with one call, as a
// tool writing a file it has encoded in memory would; throws on failure.
void writeFile(const std::string& path, const void* bytes, std::size_t size);

// Writes the image with Vantrel's writer to the scratch path.
void writeRle(const RLE::Bitmap& image, Encoding encoding);

// Encodes the image with Vantrel's writer into memory.
Bytes encodeRleInMemory(const RLE::Bitmap& image, Encoding encoding);

// Writes the image with Vantrel's writer and reads the file back.
Bytes encodeRle(const RLE::Bitmap& image, Encoding encoding);

// The image records of a set with at most 256 colours, for the exact colour
// picker: an image that has more is replaced by what its octree-quantised
// store type 9 file decodes to.
std::vector<std::unique_ptr<RLE::Bitmap>> fewColorImages(std::span<const Image> images);

}  // namespace bench
