#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cli {

// Why these bytes cannot be a PNG file, naming what they are when they are
// a well-known other kind ("the file is empty", "it is a JPEG image"), or
// empty when they start with the PNG signature.
std::string notPngReason(std::span<const std::uint8_t> bytes);

// What bytes that cannot be an RLE sprite are, as a sentence to follow the
// reader's refusal ("It is a PNG image (vantrel encode reads it)."), or empty
// when they start as a sprite does or are of no kind known here.
std::string notRleReason(std::span<const std::uint8_t> bytes);

}  // namespace cli
