/*
 * Tells from the first bytes of an input what kind of file it is, so that a refusal can name it.
 * Both public functions first settle empty input and the signature they hope for, then take the
 * first match in one shared table.
 */
#include "FileKind.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace cli {

namespace {

struct Signature {
    std::size_t offset;
    std::string_view bytes;
    const char* kind;
};

using namespace std::string_view_literals;

constexpr std::string_view pngSignature = "\x89PNG\r\n\x1a\n"sv;

constexpr std::string_view rleMagic = "RL"sv;

// The sv suffix keeps embedded zero bytes: "II*\0"sv is four bytes long, where a plain C string
// would end after three.
constexpr std::array<Signature, 10> signatures{{
    {0, pngSignature, "a PNG image (vantrel encode reads it)"},
    {0, "\xff\xd8\xff"sv, "a JPEG image"},
    {0, "GIF87a"sv, "a GIF image"},
    {0, "GIF89a"sv, "a GIF image"},
    {8, "WEBP"sv, "a WebP image"},
    {0, "BM"sv, "a BMP image"},
    {0, "qoif"sv, "a QOI image"},
    {0, "II*\0"sv, "a TIFF image"},
    {0, "MM\0*"sv, "a TIFF image"},
    {0, rleMagic, "an RLE sprite (vantrel decode reads it)"},
}};

bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view s) {
    // The length test comes first, so short input is not read past its end: WEBP at offset 8 needs
    // 12 bytes. The cast matters where char is signed, as 0x89 would compare as -119.
    return bytes.size() >= offset + s.size() &&
           std::equal(s.begin(), s.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

std::string notPngReason(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "not a PNG file: the file is empty";
    if (startsWith(bytes, 0, pngSignature)) return {};
    for (const Signature& s : signatures)
        if (startsWith(bytes, s.offset, s.bytes)) return std::string("not a PNG file: it is ") + s.kind;
    return "not a PNG file: it does not start with the PNG signature";
}

std::string notRleReason(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "The file is empty.";
    if (startsWith(bytes, 0, rleMagic)) return {};
    for (const Signature& s : signatures)
        if (startsWith(bytes, s.offset, s.bytes)) return std::string("It is ") + s.kind + ".";
    return {};
}

}  // namespace cli
