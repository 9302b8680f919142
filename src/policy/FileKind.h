#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace Policy {

// Well-known kinds of file, told by their first bytes, so that a door can say
// what a file it refuses is instead.
enum class FileKind { Unknown, Png, Jpeg, Gif, Webp, Bmp, Qoi, Tiff, Rle };

FileKind fileKindOf(std::span<const std::uint8_t> bytes);

// "a PNG image", "an RLE sprite", ...; "" for FileKind::Unknown.
std::string fileKindName(FileKind kind);

// The sentence that follows a refusal of bytes as an RLE sprite when they are
// something else ("The file is empty.", "It is a PNG image."), or empty when
// they start as a sprite does or are of no kind known here. A door may name
// the kinds its own way (the tool adds the command that reads them).
using KindName = std::string (*)(FileKind);
std::string notRleNote(std::span<const std::uint8_t> bytes, KindName name = fileKindName);

}  // namespace Policy
