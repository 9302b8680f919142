#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "api/RLEBitmap.h"
#include "api/RLEExportOptions.h"
#include "host/Bitmap.h"
#include "host/Export.h"

namespace Corvisk {

// The library's two operations. Every failure is a Host::Exception (or one
// derived from it): failures of the codec are an RLEException with its text,
// which starts with the path and ": ", and its kind; the host layer's own
// exceptions pass through as they are. Paths reach the codec in the operating
// system's encoding, unchanged.
class CORVISK_API Vantrel {
public:
    Vantrel() = delete;

    // Reads an RLE file.
    static RLEBitmap ReadRLE(const std::filesystem::path& path);
    // Decodes the bytes of an RLE file the caller already holds; name stands
    // for the file in messages.
    static RLEBitmap ReadRLE(const std::string& name, std::span<const std::uint8_t> bytes);

    // Writes bitmap (Format32bppArgb or Format8bppIndexed) and an optional
    // Format8bppIndexed mask of at least the bitmap's size, whose pixel bytes
    // are the team-colour values, as an RLE file. Both bitmaps are only
    // read. Refused bitmaps leave the file system untouched, with
    // "Unsupported pixel format for mask.", "Mask size does not match image
    // size." or "Unsupported image format.", in that order of checking.
    static void WriteRLE(Host::Bitmap& bitmap, Host::Bitmap* mask,
                         const std::filesystem::path& path, RLEExportOptions options);
    // The same, into memory: the bytes of the RLE file, with name standing for
    // it in messages. For callers that write the file themselves.
    static std::vector<std::uint8_t> EncodeRLE(Host::Bitmap& bitmap, Host::Bitmap* mask,
                                               const std::string& name, RLEExportOptions options);
};

}  // namespace Corvisk
