#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "Png.h"

namespace vtest {

// Small pictures written as PNG files for the tool to read, and PNG files
// the tool wrote read back. Rgba and Grey pictures go through the tool's own
// PNG writer; palette PNGs are written here.
void writePngFile(const std::filesystem::path& path, const cli::PngImage& image);
// A PNG of any colour type and bit depth, from rows as the file stores them
// (packed below 8 bits, big-endian at 16), and for palette PNGs the palette as
// ARGB values whose alpha goes into the transparency chunk.
struct RawPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t colorType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    std::uint8_t bitDepth = 8;
    std::vector<std::uint8_t> rows;
    std::vector<std::uint32_t> palette;
};
void writeRawPng(const std::filesystem::path& path, const RawPng& png);
void writePalettePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                     const std::vector<std::uint8_t>& indices,
                     const std::vector<std::uint32_t>& paletteArgb);
// PNG pictures as RGBA (palette PNGs through their palette), or as they are.
cli::PngImage readPngAsRgba(std::span<const std::uint8_t> png);
cli::PngImage readPngFile(const std::filesystem::path& path);
cli::PngImage readPngFileAsIs(const std::filesystem::path& path);
cli::PngImage readMaskFile(const std::filesystem::path& path);

cli::PngImage rgbaImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba);
cli::PngImage greyImage(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> grey);

// A 16 by 12 picture with a transparent border and `colours` different
// opaque colours chosen by `seed`.
cli::PngImage sprite(std::uint32_t seed, std::uint32_t colours = 8);

}  // namespace vtest
