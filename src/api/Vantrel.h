#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <vector>

#include "api/RLEBitmap.h"
#include "api/RLEExportOptions.h"
#include "api/RLEImageView.h"
#include "api/RLEInfo.h"
#include "api/RLELimits.h"
#include "api/RLEPixelLayout.h"
#include "api/RLEQuantizer.h"
#include "api/RLEPaletteMode.h"
#include "api/RLEEncoding.h"
#include "api/RLESharedPalette.h"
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
    // The same, refusing files beyond the limits before allocating pixels.
    static RLEBitmap ReadRLE(const std::filesystem::path& path, const RLELimits& limits);
    static RLEBitmap ReadRLE(const std::string& name, std::span<const std::uint8_t> bytes,
                             const RLELimits& limits);

    // What the header and palette block say, without decoding pixels: from
    // the file, of which no more is read than they take, or from bytes that
    // hold at least them (1048 bytes always suffice).
    static RLEInfo ProbeRLE(const std::filesystem::path& path);
    static RLEInfo ProbeRLE(const std::string& name, std::span<const std::uint8_t> bytes);

    // Decodes into caller memory: pixels holds Height rows of stride bytes in
    // the layout; mask (may be null) Height rows of maskStride bytes, written
    // only when the file has a mask. Only the first Width pixels of a row are
    // written. Probe first for the size.
    static RLEInfo DecodeRLE(const std::string& name, std::span<const std::uint8_t> bytes,
                             RLEPixelLayout layout, std::uint8_t* pixels, std::size_t stride,
                             std::uint8_t* mask, std::size_t maskStride, const RLELimits& limits = {});

    // Decodes only the rows named (each below Height, in any order), the i-th
    // into row i of pixels and of mask: for previews of images of any size,
    // at a cost that follows the rows named. Rows not named are neither read
    // nor checked.
    static RLEInfo DecodeRLERows(const std::string& name, std::span<const std::uint8_t> bytes,
                                 std::span<const std::uint32_t> rows, RLEPixelLayout layout,
                                 std::uint8_t* pixels, std::size_t stride, std::uint8_t* mask,
                                 std::size_t maskStride, const RLELimits& limits = {});

    // The whole content of a file in as few reads as its size allows (the
    // reads of ReadRLE); maxBytes (0: none) refuses a larger file unread.
    // Fails with an RLEException of kind Io, LimitExceeded or OutOfMemory
    // naming the path.
    static std::vector<std::uint8_t> ReadFileContent(const std::filesystem::path& path,
                                                     std::uint64_t maxBytes = 0);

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
    // The same two with a choice of quantizer for UseQuantization, and
    // optionally a built shared palette, which (with RLEQuantizer::
    // PaletteBuilder and UseQuantization) replaces the image's own palette.
    static void WriteRLE(Host::Bitmap& bitmap, Host::Bitmap* mask, const std::filesystem::path& path,
                         RLEExportOptions options, RLEQuantizer quantizer,
                         const RLESharedPalette* shared = nullptr);
    static std::vector<std::uint8_t> EncodeRLE(Host::Bitmap& bitmap, Host::Bitmap* mask,
                                               const std::string& name, RLEExportOptions options,
                                               RLEQuantizer quantizer, const RLESharedPalette* shared = nullptr);
    // The same into memory with the palette's source given by mode instead of
    // UseQuantization, which is not read: with Auto the exact palette when
    // the image fits into one, else the quantizer's, and the result says
    // which it got.
    static RLEEncoding EncodeRLE(Host::Bitmap& bitmap, Host::Bitmap* mask, const std::string& name,
                                 RLEExportOptions options, RLEPaletteMode mode, RLEQuantizer quantizer,
                                 const RLESharedPalette* shared = nullptr);
    // The same from caller memory in any layout, RGBA too, as the C
    // interface encodes: an indexed view keeps its palette order and its
    // indices unless a quantizer is asked for (mode Quantized or a shared
    // palette). Views that contradict themselves fail with RLEException of
    // kind InvalidArgument.
    static RLEEncoding EncodeRLE(const RLEImageView& view, const std::string& name, RLEExportOptions options,
                                 RLEPaletteMode mode, RLEQuantizer quantizer,
                                 const RLESharedPalette* shared = nullptr);
};

}  // namespace Corvisk
