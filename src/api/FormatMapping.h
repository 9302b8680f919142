#pragma once

#include <array>
#include <optional>

#include "host/PixelFormat.h"
#include "image/PixelFormat.h"

namespace Corvisk {

// The record formats and the host formats with the same pixel layout.
struct FormatPair {
    RLE::PixelFormat::Enum record;
    Host::PixelFormat host;
};

inline constexpr std::array<FormatPair, 2> formatPairs{{
    {RLE::PixelFormat::Argb32Bpp, Host::PixelFormat::Format32bppArgb},
    {RLE::PixelFormat::Indexed8Bpp, Host::PixelFormat::Format8bppIndexed},
}};

// Undefined for a value no record holds.
inline Host::PixelFormat hostFormat(RLE::PixelFormat::Enum format) {
    for (const FormatPair& pair : formatPairs)
        if (pair.record == format) return pair.host;
    return Host::PixelFormat::Undefined;
}

// Empty for host formats a record cannot hold.
inline std::optional<RLE::PixelFormat::Enum> recordFormat(Host::PixelFormat format) {
    for (const FormatPair& pair : formatPairs)
        if (pair.host == format) return pair.record;
    return std::nullopt;
}

}  // namespace Corvisk
