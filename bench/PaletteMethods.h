#pragma once

// The palette methods that the palette benchmarks time and the quality report
// compares: the octree through the writer, the palette builder and remapper,
// libimagequant in process and the pngquant program. Each gives the pixels a
// viewer would see, as RGBA bytes.

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "Corpus.h"
#include "quantize/Remapper.h"

namespace bench {

// A store type 9 file written with the octree (and its diffusion), read back.
std::vector<std::uint8_t> octreeShown(const Image& image, bool dither);

// The palette builder's palette and remapping, shown as a store type 9 file
// shows them: the entry's colour at the pixel's opacity rounded to 5 bits.
RLE::RemappedImage builderRemap(const Image& image, bool dither);
std::vector<std::uint8_t> builderShown(const Image& image, bool dither);

// libimagequant at the given speed (1 best .. 10 fastest), dithering level 1 or 0.
std::vector<std::uint8_t> libimagequantShown(const Image& image, bool dither, int speed);

// The pngquant program at --speed 4 (with --nofs when not dithering) on the
// PNG file, its output read back; output is a scratch file.
std::vector<std::uint8_t> pngquantShown(const std::filesystem::path& png, bool dither,
                                        const std::filesystem::path& output);

// The PSNR of the image composited over black, grey (128) and white against
// the original composited the same way, the squared errors of all three
// composites pooled; 99 for no error.
double compositePsnr(const Image& original, std::span<const std::uint8_t> shown);

}  // namespace bench
