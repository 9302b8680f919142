// The reader on arbitrary bytes: it returns a record whose shape matches the
// header, or it fails with a std::exception whose message starts with the
// name it was given. Anything else (a crash, a sanitizer report, another kind
// of exception, a record of the wrong shape) is a finding.

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>

#include "rle/Format.h"
#include "rle/Reader.h"

namespace {

constexpr std::string_view name = "NAME";

[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "reader finding: %s\n", what);
    std::abort();
}

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t{p[3]} << 24;
}

void checkShape(const RLE::Bitmap& image, const std::uint8_t* header) {
    const std::uint32_t width = le32(header + 6);
    const std::uint32_t height = le32(header + 10);
    const RLE::Format::StoreType* type = RLE::Format::findStoreType(le32(header + 14));
    if (!type) finding("an unknown store type was accepted");
    if (image.width != width || image.height != height) finding("size differs from the header");
    if (image.format != RLE::PixelFormat::Argb32Bpp) finding("record is not 32-bit");
    if (std::uint64_t(image.stride) != std::uint64_t{width} * 4) finding("stride is not width * 4");
    const std::uint64_t maskStride = type->paletted ? (std::uint64_t{width} + 3) / 4 * 4 : 0;
    if (std::uint64_t(image.maskStride) != maskStride) finding("mask stride does not fit the store type");
    if (width != 0 && height != 0 && !image.data.get()) finding("no pixel buffer");
    if (maskStride != 0 && height != 0 && !image.maskData.get()) finding("no mask buffer");
    if (image.description.rfind(type->description, 0) != 0) finding("description does not start with the type");
    // Without a palette block no index is valid: a paletted file can only
    // have transparent pixels then.
    const bool noPalette = header[18] == 0 && header[19] == 0;
    // Touch every byte, so that a buffer shorter than its shape is an ASan report.
    unsigned sum = 0;
    for (std::uint64_t i = 0; i < std::uint64_t{height} * width * 4; ++i) {
        sum += image.data.get()[i];
        if (type->paletted && noPalette && i % 4 == 3 && image.data.get()[i] != 0)
            finding("a palette index was decoded without a palette");
    }
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x) sum += image.maskData.get() ? image.maskData.get()[y * maskStride + x] : 0;
    static_cast<void>(sum);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    try {
        auto image = RLE::Reader(std::string(name)).read(std::span<const std::uint8_t>(bytes, size));
        if (!image) finding("null record");
        if (size < RLE::Format::headerSize) finding("a file shorter than the header was accepted");
        checkShape(*image, bytes);
    } catch (const std::exception& e) {
        const std::string_view message = e.what();
        if (message.substr(0, name.size() + 2) != std::string(name) + ": " || message.size() == name.size() + 2)
            finding("failure without the name and a message");
    } catch (...) {
        finding("a failure that is not a std::exception");
    }
    return 0;
}
