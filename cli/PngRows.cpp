#include "PngRows.h"

#include <libdeflate.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace cli {

namespace {

constexpr std::size_t signatureSize = 8;
constexpr std::uint64_t maxExpansion = 1032;

std::uint32_t bigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The image data: the payloads of the consecutive IDAT chunks, each with a
// good checksum; nothing if there are none or a checksum fails.
std::optional<std::vector<std::uint8_t>> imageData(std::span<const std::uint8_t> png) {
    std::vector<std::uint8_t> data;
    bool inData = false;
    for (std::size_t at = signatureSize; png.size() >= at && png.size() - at >= 12;) {
        const std::uint64_t length = bigEndian32(&png[at]);
        if (length > png.size() - at - 12) return std::nullopt;
        const std::uint8_t* type = &png[at + 4];
        const bool isData = std::memcmp(type, "IDAT", 4) == 0;
        if (!isData && inData) return data;
        if (isData) {
            const auto whole = static_cast<std::size_t>(length) + 4;
            if (libdeflate_crc32(0, type, whole) != bigEndian32(type + whole)) return std::nullopt;
            data.insert(data.end(), type + 4, type + whole);
            inData = true;
        }
        at += static_cast<std::size_t>(length) + 12;
    }
    return std::nullopt;  // no IDAT, or no chunk after it
}

int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

// Undoes one row's filter into out, given the unfiltered row above (zeros
// for the first); false for an unknown filter type.
bool unfilter(std::uint8_t filter, const std::uint8_t* in, const std::uint8_t* above, std::uint8_t* out,
              std::size_t bytes, std::size_t pixelBytes) {
    switch (filter) {
    case 0: std::memcpy(out, in, bytes); return true;
    case 1:
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + (i >= pixelBytes ? out[i - pixelBytes] : 0));
        return true;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(in[i] + above[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < bytes; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + ((i >= pixelBytes ? out[i - pixelBytes] : 0) + above[i]) / 2);
        return true;
    case 4:
        for (std::size_t i = 0; i < bytes; ++i) {
            const int left = i >= pixelBytes ? out[i - pixelBytes] : 0;
            const int corner = i >= pixelBytes ? above[i - pixelBytes] : 0;
            out[i] = static_cast<std::uint8_t>(in[i] + paeth(left, above[i], corner));
        }
        return true;
    default: return false;
    }
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decodePlainPng(std::span<const std::uint8_t> png, std::uint32_t width,
                                                        std::uint32_t height, PlainPng kind) {
    const std::size_t pixelBytes = kind == PlainPng::Rgba ? 4 : kind == PlainPng::Rgb ? 3 : 1;
    const std::uint64_t rowBytes = std::uint64_t{width} * pixelBytes;
    const std::uint64_t filtered = (rowBytes + 1) * height;
    std::optional<std::vector<std::uint8_t>> data = imageData(png);
    if (!data || filtered == 0 || filtered > maxExpansion * data->size()) return std::nullopt;
    const std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return std::nullopt;
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(filtered));
    std::size_t produced = 0;
    if (libdeflate_zlib_decompress(inflater.get(), data->data(), data->size(), rows.data(), rows.size(), &produced) !=
            LIBDEFLATE_SUCCESS ||
        produced != rows.size())
        return std::nullopt;
    data.reset();
    const std::size_t row = static_cast<std::size_t>(rowBytes);
    const std::size_t outPixelBytes = kind == PlainPng::Indexed ? 1 : 4;
    std::vector<std::uint8_t> out(std::size_t{width} * height * outPixelBytes);
    // Rgb rows are unfiltered into two rows of their own, then widened.
    std::vector<std::uint8_t> rgb(kind == PlainPng::Rgb ? 2 * row : 0);
    const std::vector<std::uint8_t> zeros(row, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = rows.data() + std::size_t{y} * (row + 1);
        std::uint8_t* target = kind == PlainPng::Rgb ? rgb.data() + (y % 2) * row : out.data() + std::size_t{y} * row;
        const std::uint8_t* above = y == 0 ? zeros.data() : kind == PlainPng::Rgb ? rgb.data() + ((y + 1) % 2) * row
                                                                                   : target - row;
        if (!unfilter(in[0], in + 1, above, target, row, pixelBytes)) return std::nullopt;
        if (kind != PlainPng::Rgb) continue;
        std::uint8_t* rgba = out.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            std::memcpy(rgba + std::size_t{x} * 4, target + std::size_t{x} * 3, 3);
            rgba[std::size_t{x} * 4 + 3] = 255;
        }
    }
    return out;
}

}  // namespace cli
