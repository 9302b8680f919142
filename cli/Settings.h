#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ImageLimits.h"

namespace Corvisk {
class RLESharedPalette;
}

namespace cli {

enum class Command { Info, Decode, Encode, Thumbnail };

// How encode finds the palette of types 1 and 9.
enum class Quantize {
    Never,   // every colour kept; more than 256 colours fail
    Always,  // quantized, also when the colours would fit
    Auto,    // kept where they fit, quantized where they do not
};

// Which quantizer --quantize uses.
enum class Quantizer {
    PaletteBuilder,  // variance split and k-means, team colour kept, its own dithering
    Octree,          // the classic octree and its error diffusion
};

// When decode writes NAME.mask.png for a file with a mask plane.
enum class MaskFile {
    Auto,    // only when some pixel has a team-colour value
    Always,  // also when every value is 0
    Never,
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
    std::uint64_t maxPixels = defaultMaxPixels;  // per input image; 0: no limit

    bool json = false;  // one JSON object per file on standard output

    bool noMask = false;              // decode and encode
    std::optional<std::string> mask;  // encode: --mask FILE
    int type = 0;
    int paletteDepth = 32;
    bool paletteDepthGiven = false;
    bool dither = false;
    Quantize quantize = Quantize::Never;
    Quantizer quantizer = Quantizer::PaletteBuilder;
    bool sharedPalette = false;  // --shared-palette: one palette for every image of the run
    // Built from every input before the run when sharedPalette is set.
    std::shared_ptr<const Corvisk::RLESharedPalette> palette;

    MaskFile maskFile = MaskFile::Auto;      // decode
    std::optional<std::string> maskOutput;   // decode: --mask-output FILE
    bool rgba = false;                       // decode: never an indexed PNG
    std::optional<std::uint32_t> teamColor;  // decode: 0xRRGGBB to tint by the mask

    unsigned thumbnailSize = 128;  // thumbnail: the longest side at most
    std::string thumbnailInput;    // thumbnail: the RLE file, also the one input
    std::string thumbnailOutput;   // thumbnail: the PNG to write
};

}  // namespace cli
