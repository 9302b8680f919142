#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cli {

// Why these bytes cannot be a PNG file, naming what they are when they are
// a well-known other kind ("the file is empty", "it is a JPEG image"), or
// empty when they start with the PNG signature.
std::string notPngReason(std::span<const std::uint8_t> bytes);

}  // namespace cli
