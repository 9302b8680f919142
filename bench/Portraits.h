#pragma once

// The portraits of Debian's wesnoth-1.16-data package that the palette
// benchmarks and the quality report run on: large painted images with tens of
// thousands of colours and soft edges, the hard case for a 256-colour palette.
// Every 20th of the sorted list, so every run sees the same twelve.

#include <filesystem>
#include <span>
#include <vector>

#include "Corpus.h"

namespace bench {

const std::vector<std::filesystem::path>& portraitPaths();
// Loaded on first use; throws when the portraits are missing.
std::span<const Image> portraits();

}  // namespace bench
