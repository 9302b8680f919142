/*
 * Connects the public Vantrel calls to the codec: reading, probing and decoding go to RLE::Reader
 * or RLE::readWholeFile, writing and encoding to Policy::write or Policy::encode. Each Vantrel
 * method does its work, argument conversions included, inside translateErrors, so a failed
 * conversion surfaces the same way as a failed decode. Calls that take host bitmaps first build a
 * HostView, and the call that takes caller memory builds a CoreView; either must stay alive until
 * the encoder returns. The encodeOptions overloads all end in the first one, which sets the
 * defaults that the later ones then adjust.
 */
#include "api/Vantrel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "api/HostView.h"
#include "api/TranslateErrors.h"
#include "image/Bitmap.h"
#include "host/ArgumentException.h"
#include "rle/FileInput.h"
#include "rle/Reader.h"
#include "policy/Encoding.h"
#include "policy/SharedPalette.h"

namespace Corvisk {

namespace {

// The library takes names as UTF-8 on every system (and Windows' native
// names are UTF-16, which path::string() would turn into the code page).
std::string utf8Name(const std::filesystem::path& path) {
    // u8string() yields char8_t units, which do not convert to std::string directly; copying them
    // one by one keeps the UTF-8 bytes as they are.
    const std::u8string name = path.u8string();
    return std::string(name.begin(), name.end());
}


// UseTeamColor does not reach the writer: the mask alone decides. This
// interface keeps the classic palettes: an indexed bitmap's colours are
// sampled as any others, in order of first appearance, as WriteRLE always
// did (keepPalette off).
Policy::EncodeOptions encodeOptions(const RLEExportOptions& options, Policy::Quantizer quantizer,
                                    const RLESharedPalette* shared) {
    Policy::EncodeOptions o;
    o.storeType = static_cast<std::uint32_t>(options.Type);
    o.dither = options.UseDithering;
    // Only Always or Never is chosen here. Auto has no counterpart in UseQuantization and is set
    // afterwards by the overload that takes a palette mode.
    o.quantize = options.UseQuantization ? Policy::Quantize::Always : Policy::Quantize::Never;
    o.quantizer = quantizer;
    o.paletteDepth = static_cast<std::uint32_t>(options.PaletteDepth);
    o.keepPalette = false;
    // The address is borrowed, not copied, so shared must outlive the encoding. Without
    // UseQuantization a given shared palette is left out.
    if (options.UseQuantization && shared) o.sharedPalette = &shared->palette();
    return o;
}

Policy::EncodeOptions encodeOptions(const RLEExportOptions& options) {
    return encodeOptions(options, Policy::Quantizer::Octree, nullptr);
}

// Any value other than PaletteBuilder, even one outside the enumeration, selects Octree; nothing
// is refused here.
Policy::Quantizer quantizerOf(RLEQuantizer quantizer) {
    return quantizer == RLEQuantizer::PaletteBuilder ? Policy::Quantizer::Quality : Policy::Quantizer::Octree;
}

Policy::EncodeOptions encodeOptions(const RLEExportOptions& options, RLEQuantizer quantizer,
                                    const RLESharedPalette* shared) {
    return encodeOptions(options, quantizerOf(quantizer), shared);
}

}  // namespace

RLEBitmap Vantrel::ReadRLE(const std::filesystem::path& path) {
    // The RLEBitmap is built inside the lambda too, so a failure while wrapping the decoded image
    // is translated like one from the reader.
    return translateErrors([&] { return RLEBitmap(RLE::Reader(utf8Name(path)).read()); });
}

RLEBitmap Vantrel::ReadRLE(const std::string& name, std::span<const std::uint8_t> bytes) {
    return translateErrors([&] { return RLEBitmap(RLE::Reader(name).read(bytes)); });
}

namespace {

// Filled by position: the pixel limit has to come first and the input size second.
RLE::Limits coreLimits(const RLELimits& limits) { return {limits.MaxPixels, limits.MaxInputBytes}; }

RLEInfo publicInfo(const RLE::HeaderInfo& header) {
    RLEInfo info;
    info.Width = header.width;
    info.Height = header.height;
    info.StoreType = header.storeType;
    info.Description = header.description;
    info.PaletteDepth = header.paletteDepth;
    info.ColorCount = header.colorCount;
    // Entries keep their order, so a pixel index still finds its colour; each becomes one packed
    // ARGB value. An empty header palette adds nothing.
    for (const RLE::Color& entry : header.palette) info.Palette.push_back(entry.argb());
    info.HasMask = header.hasMask;
    return info;
}

RLE::PixelLayout coreLayout(RLEPixelLayout layout) {
    switch (layout) {
        case RLEPixelLayout::Bgra8: return RLE::PixelLayout::Bgra8;
        case RLEPixelLayout::Rgba8: return RLE::PixelLayout::Rgba8;
        case RLEPixelLayout::IndexedAlpha8: return RLE::PixelLayout::IndexedAlpha8;
        case RLEPixelLayout::Indexed8: throw Host::ArgumentException("Indexed8 is a layout for encoding only.");
    }
    // Reached only by a value outside the enumeration, such as a cast integer. With no default
    // label in the switch, a compiler can warn when a new layout is not handled.
    throw Host::ArgumentException("Unknown pixel layout.");
}

}  // namespace

RLEBitmap Vantrel::ReadRLE(const std::filesystem::path& path, const RLELimits& limits) {
    return translateErrors([&] { return RLEBitmap(RLE::Reader(utf8Name(path)).read(coreLimits(limits))); });
}

RLEBitmap Vantrel::ReadRLE(const std::string& name, std::span<const std::uint8_t> bytes,
                           const RLELimits& limits) {
    return translateErrors([&] { return RLEBitmap(RLE::Reader(name).read(bytes, coreLimits(limits))); });
}

RLEInfo Vantrel::ProbeRLE(const std::filesystem::path& path) {
    return translateErrors([&] { return publicInfo(RLE::Reader(utf8Name(path)).probe()); });
}

RLEInfo Vantrel::ProbeRLE(const std::string& name, std::span<const std::uint8_t> bytes) {
    return translateErrors([&] { return publicInfo(RLE::Reader(name).probe(bytes)); });
}

RLEInfo Vantrel::DecodeRLE(const std::string& name, std::span<const std::uint8_t> bytes,
                           RLEPixelLayout layout, std::uint8_t* pixels, std::size_t stride,
                           std::uint8_t* mask, std::size_t maskStride, const RLELimits& limits) {
    return translateErrors([&] {
        // The layout is converted while the target is built, so Indexed8 or an unknown layout is
        // refused before the reader runs and before the caller's buffers are touched.
        const RLE::DecodeTarget target{coreLayout(layout), pixels, stride, mask, maskStride};
        return publicInfo(RLE::Reader(name).readInto(bytes, target, coreLimits(limits)));
    });
}

RLEInfo Vantrel::DecodeRLERows(const std::string& name, std::span<const std::uint8_t> bytes,
                               std::span<const std::uint32_t> rows, RLEPixelLayout layout,
                               std::uint8_t* pixels, std::size_t stride, std::uint8_t* mask,
                               std::size_t maskStride, const RLELimits& limits) {
    return translateErrors([&] {
        const RLE::DecodeTarget target{coreLayout(layout), pixels, stride, mask, maskStride};
        return publicInfo(RLE::Reader(name).readRows(bytes, rows, target, coreLimits(limits)));
    });
}

std::vector<std::uint8_t> Vantrel::ReadFileContent(const std::filesystem::path& path,
                                                   std::uint64_t maxBytes) {
    return translateErrors([&] {
        // This inner try runs before translateErrors sees the failure. It puts the path on codec
        // errors, and it gives bad_alloc the kind OutOfMemory; left to translateErrors, a
        // bad_alloc would become a plain Host::Exception with neither kind nor path.
        try {
            return RLE::readWholeFile(utf8Name(path), maxBytes);
        } catch (const RLE::Error& e) {
            throw e.named(utf8Name(path));
        } catch (const std::bad_alloc& e) {
            throw RLE::Error(RLE::ErrorKind::OutOfMemory, utf8Name(path), e.what());
        }
    });
}

void Vantrel::WriteRLE(Host::Bitmap& bitmap, Host::Bitmap* mask,
                       const std::filesystem::path& path, RLEExportOptions options) {
    translateErrors([&] {
        // Locked and checked before the writer exists, so a refused bitmap
        // touches no file; the writer reads the pixels where they are.
        const HostView host(bitmap, mask);
        Policy::write(host.view(), encodeOptions(options), utf8Name(path));
    });
}

std::vector<std::uint8_t> Vantrel::EncodeRLE(Host::Bitmap& bitmap, Host::Bitmap* mask,
                                             const std::string& name, RLEExportOptions options) {
    return translateErrors([&] {
        const HostView host(bitmap, mask);
        // Only the bytes are handed on; which palette the encoder used is dropped here. The
        // overloads taking a palette mode report it through encodingOf.
        return Policy::encode(host.view(), encodeOptions(options), name).bytes;
    });
}

void Vantrel::WriteRLE(Host::Bitmap& bitmap, Host::Bitmap* mask, const std::filesystem::path& path,
                       RLEExportOptions options, RLEQuantizer quantizer, const RLESharedPalette* shared) {
    translateErrors([&] {
        const HostView host(bitmap, mask);
        Policy::write(host.view(), encodeOptions(options, quantizer, shared), utf8Name(path));
    });
}

std::vector<std::uint8_t> Vantrel::EncodeRLE(Host::Bitmap& bitmap, Host::Bitmap* mask, const std::string& name,
                                             RLEExportOptions options, RLEQuantizer quantizer,
                                             const RLESharedPalette* shared) {
    return translateErrors([&] {
        const HostView host(bitmap, mask);
        return Policy::encode(host.view(), encodeOptions(options, quantizer, shared), name).bytes;
    });
}

namespace {

// Options for the calls that take a palette mode instead of UseQuantization.
Policy::EncodeOptions encodeOptions(RLEExportOptions options, RLEPaletteMode mode, RLEQuantizer quantizer,
                                    const RLESharedPalette* shared) {
    // options is a copy, so the caller's setting stays as it was. The flag has to be replaced
    // before the next call, which derives both quantize and sharedPalette from it: Exact gives
    // Never and drops shared, Quantized gives Always and keeps it.
    options.UseQuantization = mode != RLEPaletteMode::Exact;
    Policy::EncodeOptions o = encodeOptions(options, quantizer, shared);
    // Auto passed through the call above as true, so quantize is Always and a shared palette is
    // already attached; only quantize is changed here.
    if (mode == RLEPaletteMode::Auto) o.quantize = Policy::Quantize::Auto;
    return o;
}

RLEEncoding encodingOf(Policy::Encoded encoded) {
    // The flag is true only for Quantized; any other palette source reads as false. Moving the
    // bytes out does not disturb encoded.palette, which is read after it.
    return RLEEncoding{std::move(encoded.bytes), encoded.palette == Policy::PaletteUsed::Quantized};
}

RLE::ViewFormat viewFormat(RLEPixelLayout layout) {
    switch (layout) {
        case RLEPixelLayout::Bgra8: return RLE::ViewFormat::Bgra8;
        case RLEPixelLayout::Rgba8: return RLE::ViewFormat::Rgba8;
        case RLEPixelLayout::IndexedAlpha8: return RLE::ViewFormat::IndexedAlpha8;
        case RLEPixelLayout::Indexed8: return RLE::ViewFormat::Indexed8;
    }
    // Raised as a codec error, so callers receive an RLEException of kind InvalidArgument, the
    // kind promised for views that contradict themselves.
    throw RLE::Error(RLE::ErrorKind::InvalidArgument, "Unknown pixel layout.");
}

std::ptrdiff_t strideOf(std::size_t stride) {
    // The codec's stride is signed. With 64-bit sizes, a stride of 2^63 would turn into -2^63 in
    // the cast and rows would be addressed backwards, so anything above PTRDIFF_MAX is refused
    // first.
    if (stride > static_cast<std::size_t>(PTRDIFF_MAX))
        throw RLE::Error(RLE::ErrorKind::InvalidArgument, "Stride too large.");
    return static_cast<std::ptrdiff_t>(stride);
}

// The codec's view of a caller's view, with the palette in its colour type.
struct CoreView {
    RLE::ImageView view;
    // For an indexed view, view.palette points into this array. A copied or moved CoreView would
    // still point at the original's array, so build it where it is used and keep it there.
    std::array<RLE::Color, 256> palette{};

    explicit CoreView(const RLEImageView& given) {
        view.width = given.Width;
        view.height = given.Height;
        view.format = viewFormat(given.Layout);
        view.pixels = given.Pixels;
        view.stride = strideOf(given.Stride);
        view.mask = given.Mask;
        // Without a mask the given MaskStride is ignored, so even an oversized one is not refused.
        view.maskStride = given.Mask ? strideOf(given.MaskStride) : 0;
        // Other views end here with their Palette unread, even if the caller filled it.
        if (!view.indexed()) return;
        if (given.Palette.empty() || given.Palette.size() > palette.size())
            throw RLE::Error(RLE::ErrorKind::InvalidArgument, "An indexed view needs a palette of 1 to 256 entries.");
        // With 3 colours given, entries 0 to 2 are converted, the rest keep their initial value,
        // and paletteSize becomes 3. The size check above keeps i inside the array.
        for (std::size_t i = 0; i < given.Palette.size(); ++i) palette[i] = RLE::Color(given.Palette[i]);
        view.palette = palette.data();
        view.paletteSize = static_cast<std::uint32_t>(given.Palette.size());
    }
};

}  // namespace

RLEEncoding Vantrel::EncodeRLE(Host::Bitmap& bitmap, Host::Bitmap* mask, const std::string& name,
                               RLEExportOptions options, RLEPaletteMode mode, RLEQuantizer quantizer,
                               const RLESharedPalette* shared) {
    return translateErrors([&] {
        const HostView host(bitmap, mask);
        return encodingOf(Policy::encode(host.view(), encodeOptions(options, mode, quantizer, shared), name));
    });
}

RLEEncoding Vantrel::EncodeRLE(const RLEImageView& view, const std::string& name, RLEExportOptions options,
                               RLEPaletteMode mode, RLEQuantizer quantizer, const RLESharedPalette* shared) {
    return translateErrors([&] {
        // Converted first, so a contradictory view fails before any encoding starts. The pixels
        // and mask are not copied: the caller's memory must stay valid during the call.
        const CoreView core(view);
        Policy::EncodeOptions o = encodeOptions(options, mode, quantizer, shared);
        // Replaces the false that encodeOptions sets for every call. The overload for host bitmaps
        // leaves it false, so there an indexed bitmap's colours are sampled afresh.
        o.keepPalette = true;  // as the C interface: an indexed view's palette is kept
        return encodingOf(Policy::encode(core.view, o, name));
    });
}

}  // namespace Corvisk
