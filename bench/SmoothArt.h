#pragma once

// Test art of our own for the quality report: smooth opaque pictures
// (gradients, noise fields, flat dark areas, wood-like rings) and soft-edged
// sprites (blurred shapes, glows, smoke, shadows), made by code, so that every
// run sees the same pixels; plus samples of Debian's wesnoth-1.16-data that
// are smooth or soft (portraits, halos) or icons.

#include <filesystem>
#include <string>
#include <vector>

#include "Corpus.h"

namespace bench {

struct ArtImage {
    std::string name;
    std::filesystem::path png;  // where the pngquant program reads it
    Image image;
};

enum class ArtSet {
    Soft,    // soft-edged sprites: our shapes and wesnoth's halos
    Smooth,  // smooth art: our gradients and noise fields and wesnoth's portraits
    Icons,   // wesnoth's attack and item icons
};

const char* artSetName(ArtSet set);
// The images of a set; ours are written as PNG files into scratch.
std::vector<ArtImage> artImages(ArtSet set, const std::filesystem::path& scratch);

// Writes RGBA pixels as a PNG file.
void savePng(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
             const std::vector<std::uint8_t>& rgba);

}  // namespace bench
