#pragma once

#include <cstdint>
#include <vector>

#include "quantize/ColorHistogram.h"

namespace RLE {

// The bins of a histogram of many colours gathered into cubes of 4 units a
// side (per team value): each cube becomes one bin at the weighted mean of
// its colours, rounded, with their summed weight. The palette is then built
// from far fewer colours at almost no cost in quality: k-means over the cube
// means seeks the same entries as over the colours while a cube's colours
// share their nearest entry, and two colours 4 units apart seldom need
// different entries when there are many more colours than entries. Bins
// come in the order of their cubes' first colours. Histograms of at most
// coarseBinsMinColors colours are returned as they are.
std::vector<ColorHistogram::Bin> coarseBins(const std::vector<ColorHistogram::Bin>& bins);

constexpr std::size_t coarseBinsMinColors = 4096;

}  // namespace RLE
