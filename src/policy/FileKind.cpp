/*
 * Recognises a file's format by its first bytes and words the result for a message. The first
 * matching table entry decides, and notRleNote turns that kind into a sentence.
 */
#include "policy/FileKind.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace Policy {

namespace {

using namespace std::string_view_literals;

struct Signature {
    std::size_t offset;
    std::string_view bytes;
    FileKind kind;
};

// The sv suffix keeps the zero bytes in the TIFF entries, where a plain C string would end. WEBP
// stands at 8, after the RIFF tag and size.
constexpr std::array<Signature, 10> signatures{{
    {0, "\x89PNG\r\n\x1a\n"sv, FileKind::Png},
    {0, "\xff\xd8\xff"sv, FileKind::Jpeg},
    {0, "GIF87a"sv, FileKind::Gif},
    {0, "GIF89a"sv, FileKind::Gif},
    {8, "WEBP"sv, FileKind::Webp},
    {0, "BM"sv, FileKind::Bmp},
    {0, "qoif"sv, FileKind::Qoi},
    {0, "II*\0"sv, FileKind::Tiff},
    {0, "MM\0*"sv, FileKind::Tiff},
    {0, "RL"sv, FileKind::Rle},
}};

// Indexed by FileKind.
constexpr std::array<const char*, 9> kindNames{
    "", "a PNG image", "a JPEG image", "a GIF image", "a WebP image",
    "a BMP image", "a QOI image", "a TIFF image", "an RLE sprite"};

// The size check comes first, so short input is never read past its end: WEBP needs 8 + 4 = 12
// bytes. The cast matters where char is signed, as '\x89' would otherwise compare as -119, not
// 137.
bool startsWith(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view s) {
    return bytes.size() >= offset + s.size() &&
           std::equal(s.begin(), s.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

FileKind fileKindOf(std::span<const std::uint8_t> bytes) {
    for (const Signature& s : signatures)
        if (startsWith(bytes, s.offset, s.bytes)) return s.kind;
    return FileKind::Unknown;
}

std::string fileKindName(FileKind kind) { return kindNames[static_cast<std::size_t>(kind)]; }

// Empty when there is nothing useful to add; otherwise, with fileKindName as name, "GIF89a" gives
// "It is a GIF image."
std::string notRleNote(std::span<const std::uint8_t> bytes, KindName name) {
    if (bytes.empty()) return "The file is empty.";
    const FileKind kind = fileKindOf(bytes);
    if (kind == FileKind::Unknown || kind == FileKind::Rle) return {};
    return "It is " + name(kind) + ".";
}

}  // namespace Policy
