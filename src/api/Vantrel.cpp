#include "api/Vantrel.h"

#include <memory>

#include "api/HostView.h"
#include "api/TranslateErrors.h"
#include "image/Bitmap.h"
#include "rle/Reader.h"
#include "rle/Writer.h"

namespace Corvisk {

namespace {

// UseTeamColor does not reach the writer: the mask alone decides.
RLE::WriteOptions writeOptions(const RLEExportOptions& options) {
    RLE::WriteOptions o;
    o.type = static_cast<int>(options.Type);
    o.dither = options.UseDithering;
    o.palette = options.UseQuantization ? RLE::PaletteMode::Octree : RLE::PaletteMode::Exact;
    o.paletteDepth = static_cast<int>(options.PaletteDepth);
    return o;
}

}  // namespace

RLEBitmap Vantrel::ReadRLE(const std::filesystem::path& path) {
    return translateErrors([&] { return RLEBitmap(RLE::Reader(path.string()).read()); });
}

RLEBitmap Vantrel::ReadRLE(const std::string& name, std::span<const std::uint8_t> bytes) {
    return translateErrors([&] { return RLEBitmap(RLE::Reader(name).read(bytes)); });
}

void Vantrel::WriteRLE(Host::Bitmap& bitmap, Host::Bitmap* mask,
                       const std::filesystem::path& path, RLEExportOptions options) {
    translateErrors([&] {
        // Locked and checked before the writer exists, so a refused bitmap
        // touches no file; the writer reads the pixels where they are.
        const HostView host(bitmap, mask);
        RLE::Writer(host.view(), path.string(), writeOptions(options)).write();
    });
}

std::vector<std::uint8_t> Vantrel::EncodeRLE(Host::Bitmap& bitmap, Host::Bitmap* mask,
                                             const std::string& name, RLEExportOptions options) {
    return translateErrors([&] {
        const HostView host(bitmap, mask);
        return RLE::Writer(host.view(), name, writeOptions(options)).writeToMemory();
    });
}

}  // namespace Corvisk
