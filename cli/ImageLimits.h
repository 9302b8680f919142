#pragma once

#include <cstdint>

namespace cli {

// What a failed allocation means for one input.
inline constexpr char tooLargeForMemory[] = "the image is too large for the memory available";

// Throws std::runtime_error "the image is WxH (N pixels), more than
// --max-pixels M allows" when width * height exceeds maxPixels (0: no limit).
void checkPixels(std::uint32_t width, std::uint32_t height, std::uint64_t maxPixels);

}  // namespace cli
