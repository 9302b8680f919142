#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "policy/Limits.h"

#include "policy/EncodeOptions.h"

namespace Policy {
class SharedPalette;
}

namespace cli {

enum class Command { Info, Decode, Encode, Thumbnail };

// How encode finds the palette of types 1 and 9, and with which quantizer:
// the library's own choices.
using Quantize = Policy::Quantize;
using Quantizer = Policy::Quantizer;

// When decode writes NAME.mask.png for a file with a mask plane.
enum class MaskFile {
    Auto,    // only when some pixel has a team-colour value
    Always,  // also when every value is 0
    Never,
};

// encode --team-from: the pixels whose colour is within tolerance of a key
// colour (in every channel) are the team-colour ones.
struct KeyColour {
    std::uint32_t rgb = 0;      // 0xRRGGBB
    unsigned tolerance = 0;     // 0..255, the largest difference per channel
};

// Everything the command line chose, for one run of the tool.
struct Settings {
    Command command = Command::Info;
    std::vector<std::string> inputs;    // files, folders or "-"
    std::optional<std::string> output;  // -o: a file, a folder or "-"
    bool recursive = false;
    bool force = false;
    bool dryRun = false;  // everything but writing
    bool quiet = false;
    bool verbose = false;  // notes too
    unsigned jobs = 1;
    std::uint64_t maxPixels = Policy::defaultMaxPixels;  // per input image; 0: no limit

    bool json = false;  // one JSON object per file on standard output

    bool noMask = false;              // decode and encode
    std::optional<std::string> mask;  // encode: --mask FILE
    std::optional<KeyColour> teamFrom;  // encode: the mask from a key colour
    int type = 0;  // encode -t; 0: not given, each PNG decides (StoreChoice.h)
    int paletteDepth = 32;
    bool paletteDepthGiven = false;
    bool dither = false;
    // Exact where the colours fit, else quantized; --quantize never demands
    // the exact palette.
    Quantize quantize = Quantize::Auto;
    bool quantizeGiven = false;
    Quantizer quantizer = Quantizer::Quality;
    bool sharedPalette = false;  // --shared-palette: one palette for every image of the run
    // Built from every input before the run when sharedPalette is set.
    std::shared_ptr<const Policy::SharedPalette> palette;

    MaskFile maskFile = MaskFile::Auto;      // decode
    std::optional<std::string> maskOutput;   // decode: --mask-output FILE
    bool rgba = false;                       // decode: never an indexed PNG
    std::optional<std::uint32_t> teamColor;  // decode: 0xRRGGBB to tint by the mask

    unsigned thumbnailSize = 128;  // thumbnail: the longest side at most
    std::string thumbnailInput;    // thumbnail: the RLE file, also the one input
    std::string thumbnailOutput;   // thumbnail: the PNG to write
};

}  // namespace cli
