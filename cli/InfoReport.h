#pragma once

#include <cstdint>
#include <string>

namespace cli {

// What `vantrel info` tells about one RLE file.
struct FileInfo {
    std::string path;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string description;
    bool hasMask = false;
};

// "PATH: WIDTHxHEIGHT, DESCRIPTION, mask" (or "no mask").
std::string textLine(const FileInfo& info);

// One JSON object on one line: path, width, height, description, mask.
std::string jsonLine(const FileInfo& info);

}  // namespace cli
