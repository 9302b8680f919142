#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/Bitmap.h"

namespace vtest {

// A 32-bit image of transparent, half transparent and opaque pixels in at most
// 48 colours, with a mask of three team-colour values when asked for. The same
// seed gives the same image.
std::unique_ptr<RLE::Bitmap> sampleImage(std::uint32_t width, std::uint32_t height, std::uint32_t seed,
                                         bool withMask);

// One way of writing a file: store type and export options.
struct WriteOptions {
    int type;
    bool dithering;
    bool quantization;
    int paletteDepth;
};

// Every store type, the paletted ones with both palette depths and both quantizers.
std::vector<WriteOptions> everyStoreType();

std::string describe(const WriteOptions& options);

}  // namespace vtest
