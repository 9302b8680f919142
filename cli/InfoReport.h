#pragma once

#include <cstdint>
#include <string>

namespace cli {

// What the tool tells about one RLE file.
struct FileInfo {
    std::string path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string description;
    bool hasMask = false;             // decoding gives a mask plane (types 1 and 9)
    std::uint32_t storeType = 0;      // 1, 3, 6, 7, 8 or 9
    std::uint32_t paletteDepth = 0;   // 16 or 32 with a palette block, else 0
    std::uint32_t colorCount = 0;     // 256 with a palette block, else 0
    bool hasTeamColor = false;        // some pixel has a team-colour value above 0
};

// What decode or encode made of one input.
struct ConversionReport {
    FileInfo rle;                // decode: the file read; encode: the file written
    std::string input;
    std::string output;
    std::string maskOutput;      // decode: the mask written, or empty
    std::string maskInput;       // encode: the mask used, or empty
    std::string pngLayout;       // decode: "indexed" or "rgba"
    std::string palette;         // encode, types 1 and 9: "exact" or "quantized"
    std::string typeFrom;        // encode: "option" (-t), "description" or "default"
};

// "PATH: WIDTHxHEIGHT, DESCRIPTION, team colour" when some pixel has a
// team-colour value, else "no team colour". Whether the file has a mask
// plane at all is the JSON's "mask_plane".
std::string textLine(const FileInfo& info);

// One JSON object on one line each. A failure is {"path":..., "error":...}.
std::string jsonLine(const FileInfo& info);
std::string jsonLine(const ConversionReport& report);
std::string failureJsonLine(const std::string& path, const std::string& message);

}  // namespace cli
