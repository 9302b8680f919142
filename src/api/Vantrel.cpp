#include "api/Vantrel.h"

#include <memory>

#include "api/HostView.h"
#include "api/TranslateErrors.h"
#include "image/Bitmap.h"
#include "rle/Reader.h"
#include "rle/Writer.h"

namespace Corvisk {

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
        RLE::WriteOptions writeOptions;
        writeOptions.type = static_cast<int>(options.Type);
        writeOptions.dither = options.UseDithering;
        writeOptions.palette = options.UseQuantization ? RLE::PaletteMode::Octree : RLE::PaletteMode::Exact;
        writeOptions.paletteDepth = static_cast<int>(options.PaletteDepth);
        RLE::Writer(host.view(), path.string(), std::move(writeOptions)).write();
    });
}

}  // namespace Corvisk
