#pragma once

#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Command { Info, Decode, Encode };

// Everything the command line chose, for one run of the tool.
struct Settings {
    Command command = Command::Info;
    std::vector<std::string> inputs;    // files, folders or "-"
    std::optional<std::string> output;  // -o: a file, a folder or "-"
    bool recursive = false;
    bool force = false;
    bool quiet = false;
    unsigned jobs = 1;

    bool json = false;  // info

    bool noMask = false;              // decode and encode
    std::optional<std::string> mask;  // encode: --mask FILE
    int type = 0;
    int paletteDepth = 32;
    bool dither = false;
    bool quantize = false;
};

}  // namespace cli
