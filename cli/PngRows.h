#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace cli {

// The kinds of PNG that decodePlainPng takes: 8 bits a sample, not interlaced.
enum class PlainPng {
    Rgba,     // colour type 6
    Rgb,      // colour type 2 without a transparency chunk
    Indexed,  // colour type 3
};

// The pixels of a plain PNG, inflated in one call to libdeflate and
// unfiltered here, which takes a third of the time of decoding row by row:
// RGBA bytes for Rgba and Rgb (opaque), palette indices for Indexed. The
// chunks before the first IDAT must have been read and checked (by the
// decoder that parsed the header). Nothing comes back when anything is amiss
// (a checksum, the stream, a filter type) or when the image data could not
// back the size the header announces (no deflate stream expands more than
// 1032 times): the caller then decodes the file row by row, which reports
// what is wrong and never allocates for pixels that are not there.
std::optional<std::vector<std::uint8_t>> decodePlainPng(std::span<const std::uint8_t> png, std::uint32_t width,
                                                        std::uint32_t height, PlainPng kind);

}  // namespace cli
