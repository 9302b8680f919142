#include "api/Vantrel.h"

#include <memory>

#include "api/ToUnmanagedBitmap.h"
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
        // Built before the writer exists, so a refused bitmap touches no file.
        const std::unique_ptr<RLE::Bitmap> record = toUnmanagedBitmap(bitmap, mask);
        RLE::Writer writer(*record, path.string(), static_cast<int>(options.Type),
                           options.UseDithering, options.UseQuantization,
                           static_cast<int>(options.PaletteDepth));
        writer.write();
    });
}

std::vector<std::uint8_t> Vantrel::EncodeRLE(Host::Bitmap& bitmap, Host::Bitmap* mask,
                                             const std::string& name, RLEExportOptions options) {
    return translateErrors([&] {
        const std::unique_ptr<RLE::Bitmap> record = toUnmanagedBitmap(bitmap, mask);
        RLE::Writer writer(*record, name, static_cast<int>(options.Type), options.UseDithering,
                           options.UseQuantization, static_cast<int>(options.PaletteDepth));
        return writer.writeToMemory();
    });
}

}  // namespace Corvisk
