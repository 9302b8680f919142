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

// A file of the store type written with the quality quantizer
// (PaletteMode::Quantize), and any RLE file of the image read back.
std::vector<std::uint8_t> quantizedFile(const Image& image, int type, bool dither);
std::vector<std::uint8_t> readBack(const Image& image, const std::vector<std::uint8_t>& file);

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

// The RGBA pixels with every opacity below 255 rounded to 5 bits, as store
// type 9 would show them with the same colours.
std::vector<std::uint8_t> withFiveBitOpacity(std::span<const std::uint8_t> rgba);

// The grain on flat areas: where the original is opaque and its luma varies
// little (standard deviation at most 2 in the 5x5 window around the pixel),
// the standard deviation of the shown image's luma error in that window,
// averaged; a negative value when the image has no flat area.
double flatGrain(const Image& original, std::span<const std::uint8_t> shown);

}  // namespace bench
