/*
 * Answers questions about a pixel format from the bits of its value, but only once the value is
 * found in a fixed table, so an arbitrary number cast to the enum yields false or 0.
 */
#include "host/PixelFormat.h"

#include <algorithm>
#include <array>

namespace Corvisk::Host {

namespace {

constexpr std::array definedFormats = {
    PixelFormat::Format1bppIndexed, PixelFormat::Format4bppIndexed,
    PixelFormat::Format8bppIndexed, PixelFormat::Format16bppRgb555,
    PixelFormat::Format16bppRgb565, PixelFormat::Format24bppRgb,
    PixelFormat::Format32bppRgb,    PixelFormat::Format32bppArgb,
    PixelFormat::Format32bppPArgb,
};

constexpr std::int32_t indexedFlag = 0x10000;

}  // namespace

bool IsDefinedFormat(PixelFormat format) {
    return std::find(definedFormats.begin(), definedFormats.end(), format) != definedFormats.end();
}

int BitsPerPixel(PixelFormat format) {
    // For 0x21808 the shift gives 0x218 and the mask keeps 0x18, which is 24.
    return IsDefinedFormat(format) ? (static_cast<std::int32_t>(format) >> 8) & 0xFF : 0;
}

bool IsIndexedFormat(PixelFormat format) {
    return IsDefinedFormat(format) && (static_cast<std::int32_t>(format) & indexedFlag) != 0;
}

}  // namespace Corvisk::Host
