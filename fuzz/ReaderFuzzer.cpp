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
#include <vector>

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

// The probe agrees with the read, and decoding into caller memory with a
// padded stride in the RGBA layout gives the record's pixels reordered.
void checkOtherEntries(const RLE::Bitmap& image, std::span<const std::uint8_t> file) {
    const RLE::HeaderInfo info = RLE::Reader(std::string(name)).probe(file);
    if (info.width != image.width || info.height != image.height || info.description != image.description ||
        info.hasMask != image.hasMask())
        finding("the probe disagrees with the read");
    if (std::uint64_t{image.width} * image.height > (1u << 20)) return;
    const std::size_t stride = std::size_t{image.width} * 4 + 4;
    std::vector<std::uint8_t> pixels(stride * image.height, 0xA5), mask(std::size_t{image.width} * image.height);
    RLE::Reader(std::string(name)).readInto(file, {RLE::PixelLayout::Rgba8, pixels.data(), stride, mask.data(), image.width});
    for (std::size_t y = 0; y < image.height; ++y) {
        const std::uint8_t* got = pixels.data() + y * stride;
        const std::uint8_t* want = image.data.get() + y * image.width * 4;
        for (std::size_t x = 0; x < image.width; ++x)
            if (got[4 * x] != want[4 * x + 2] || got[4 * x + 1] != want[4 * x + 1] ||
                got[4 * x + 2] != want[4 * x] || got[4 * x + 3] != want[4 * x + 3])
                finding("the RGBA decode differs from the record");
        if (std::memcmp(got + image.width * 4, "\xA5\xA5\xA5\xA5", 4) != 0) finding("row padding written");
        if (image.hasMask() &&
            std::memcmp(mask.data() + y * image.width, image.maskData.get() + y * std::size_t(image.maskStride),
                        image.width) != 0)
            finding("the mask decoded into memory differs from the record");
    }
}

// Runs work, which may fail only as the reader fails: with a std::exception
// whose message starts with the name.
template <typename Work>
void failingOnlyByName(Work&& work) {
    try {
        work();
    } catch (const std::exception& e) {
        const std::string_view message = e.what();
        if (message.substr(0, name.size() + 2) != std::string(name) + ": " || message.size() == name.size() + 2)
            finding("failure without the name and a message");
    } catch (...) {
        finding("a failure that is not a std::exception");
    }
}

// The last, middle and first rows picked from any bytes, valid file or not
// (rows not picked are not read): empty when there are none to pick.
std::vector<std::uint8_t> pickedRows(std::span<const std::uint8_t> file, std::uint32_t& width) {
    const RLE::HeaderInfo info = RLE::Reader(std::string(name)).probe(file);
    width = info.width;
    if (info.height == 0 || info.width > (1u << 20)) return {};
    const std::uint32_t picks[] = {info.height - 1, info.height / 2, 0};
    std::vector<std::uint8_t> pixels(std::size_t{info.width} * 4 * std::size(picks), 0xA5);
    RLE::Reader(std::string(name)).readRows(file, picks, {RLE::PixelLayout::Bgra8, pixels.data(), std::size_t{info.width} * 4});
    return pixels;
}

void checkPickedRows(const RLE::Bitmap& image, const std::vector<std::uint8_t>& rows) {
    if (rows.empty()) return;
    const std::uint32_t picks[] = {image.height - 1, image.height / 2, 0};
    const std::size_t rowBytes = std::size_t{image.width} * 4;
    for (std::size_t i = 0; i < std::size(picks); ++i)
        if (std::memcmp(rows.data() + i * rowBytes, image.data.get() + picks[i] * rowBytes, rowBytes) != 0)
            finding("a picked row differs from the record's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::span<const std::uint8_t> file(bytes, size);
    std::vector<std::uint8_t> rows;
    std::uint32_t width = 0;
    failingOnlyByName([&] { rows = pickedRows(file, width); });
    failingOnlyByName([&] {
        // The limit keeps a header's promise of gigabytes from exhausting the fuzzer's memory.
        auto image = RLE::Reader(std::string(name)).read(file, RLE::Limits{std::uint64_t{1} << 26, 0});
        if (!image) finding("null record");
        if (size < RLE::Format::headerSize) finding("a file shorter than the header was accepted");
        checkShape(*image, bytes);
        checkOtherEntries(*image, file);
        if (image->width == width) checkPickedRows(*image, rows);
    });
    return 0;
}
