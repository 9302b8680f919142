// The writer round trip: the fuzzer's bytes choose a small image and the
// export options (see WriterInput.h); the harness writes the image, reads the
// file back and checks what the store type must keep. A failed write must
// fail with the message that its cause calls for, and only then.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>

#include "WriterInput.h"
#include "rle/Format.h"
#include "rle/Reader.h"
#include "rle/Writer.h"

namespace {

using fuzzing::WriterCase;
namespace Format = RLE::Format;

// Aborts instead of throwing: checkFile runs inside a try block, where an exception would be
// reported as a file that does not read back.
[[noreturn]] void finding(const char* what) {
    std::fprintf(stderr, "writer finding: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what) {
    if (!condition) finding(what);
}

// The path is built on the first call and kept, so successive inputs reuse one file name; the
// process id keeps fuzzers running side by side apart.
const std::string& outputPath() {
    static const std::string path = [] {
        const std::filesystem::path folder =
            std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        return (folder / ("vantrel-fuzz-writer-" + std::to_string(::getpid()) + ".rle")).string();
    }();
    // Registered after path is constructed, so at exit the handler runs before path's destructor
    // and still has a valid string. A finding ends in abort, which skips exit handlers and leaves
    // the file in place.
    static const bool cleanedAtExit = std::atexit([] { std::remove(path.c_str()); }) == 0;
    static_cast<void>(cleanedAtExit);
    return path;
}

bool paletted(int type) { return type == 1 || type == 9; }

// Distinct quantizer samples: visible pixels, or visible palette entries of an
// indexed image without a mask.
std::size_t distinctSamples(const WriterCase& c) {
    std::set<std::uint32_t> samples;
    if (c.indexed && !c.hasMask) {
        // Entries count whether or not a pixel uses them. Alpha is set to 0 in the key, so entries
        // that differ only in opacity count once.
        for (RLE::Color e : c.palette)
            if (e.alpha != 0) samples.insert(RLE::Color(0, e.red, e.green, e.blue).argb());
        return samples.size();
    }
    for (std::uint32_t y = 0; y < c.height; ++y)
        for (std::uint32_t x = 0; x < c.width; ++x) {
            const RLE::Color p = c.colorAt(x, y);
            // The mask value takes the place of alpha in the key: one colour under masks 0 and 255
            // makes two samples, while the same colour and mask at opacities 10 and 200 make one.
            if (p.alpha != 0) samples.insert(RLE::Color(c.maskAt(x, y), p.red, p.green, p.blue).argb());
        }
    return samples.size();
}

// The failures the case's options and image call for, and the ones it may meet.
struct Expectation {
    std::set<std::string> mustOneOf;  // the write has to fail with one of these
    std::set<std::string> mayMeet;    // the write may fail with these
};

Expectation expectedFailures(const WriterCase& c) {
    Expectation e;
    if (!Format::findStoreType(static_cast<std::uint32_t>(c.type))) {
        e.mustOneOf.insert("Unsupported RLE type.");
        return e;
    }
    // Depth and colour count matter only to a palette: type 3 with depth 24 and 300 colours has to
    // be written without a failure.
    if (!paletted(c.type)) return e;
    // Both causes can land in the set, say with depth 24 and 300 colours. Either message then
    // passes, so the order of the writer's own checks does not matter.
    if (c.paletteDepth != 16 && c.paletteDepth != 32) e.mustOneOf.insert("Unsupported RLE palette depth.");
    if (!c.quantization && distinctSamples(c) > 256)
        e.mustOneOf.insert("Too many colors in image: full color quantization is needed.");
    // Diffused opacity can make visible a pixel whose colour was never sampled.
    if (c.type == 9 && c.dithering && !c.quantization)
        e.mayMeet.insert("Unable to find palette index: color not in palette.");
    return e;
}

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    // The caller must make sure that at + 3 lies inside b. The top byte is widened to unsigned
    // first, because 128 or more shifted by 24 does not fit an int.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t{b[at + 3]} << 24;
}

// The tolerances are half a rounding step: 5 bits over 0 to 255 step by about 8.2, so 4; 6 bits
// step by about 4.05, so 2. Opacity 100 becomes 12 of 31 and reads back as 99.
bool near(int read, int written, int tolerance) { return std::abs(read - written) <= tolerance; }

// What every pixel of a file written without dithering must show.
void checkPixel(const WriterCase& c, RLE::Color source, std::uint8_t mask, RLE::Color read, std::uint8_t readMask) {
    // Tested before the store type's rules, so it also binds types 1 and 3, whose visible pixels
    // must read as 255.
    if (source.alpha == 0) {
        require(read == RLE::Color() && readMask == 0, "a transparent pixel came back visible");
        return;
    }
    const int a = source.alpha;
    switch (c.type) {
    case 1: case 3: require(read.alpha == 255, "an opaque store type lost opacity"); break;
    case 6: require(read.alpha == Format::shadowOpacity, "a shadow pixel of the wrong opacity"); break;
    case 7:
        require(a >= 128 ? read.alpha == Format::shadowOpacity : near(read.alpha, a, 4),
                "shadow opacity beyond 5-bit rounding");
        break;
    default: require(a == 255 ? read.alpha == 255 : near(read.alpha, a, 4), "opacity beyond 5-bit rounding");
    }
    // Also true for a quantized 16-bit palette, but the octree branch is tested before this flag,
    // so those colours are not compared with the source.
    const bool rgb565 = c.type == 3 || c.type == 8 || (paletted(c.type) && c.paletteDepth == 16);
    if (c.type == 6 || c.type == 7) {
        require(read.red == 0 && read.green == 0 && read.blue == 0, "a shadow pixel that is not black");
    } else if (paletted(c.type) && c.quantization) {
        // Octree entries are cell centres: odd multiples of half a cell width
        // (4 or more) in every component. A 16-bit palette keeps no mask.
        if (c.paletteDepth == 16) {
            require(readMask == 0, "a 16-bit palette carried a mask");
        } else {
            // Cells 8 wide have centres 4, 12, 20 and cells 16 wide 8, 24, 40: multiples of 4,
            // never 0.
            for (std::uint8_t v : {read.red, read.green, read.blue})
                require(v != 0 && v % 4 == 0, "an octree colour that is no cell centre");
            require(readMask % 4 == 0, "an octree mask value that is no cell centre");
        }
    } else if (rgb565) {
        require(near(read.red, source.red, 4) && near(read.green, source.green, 2) && near(read.blue, source.blue, 4),
                "colour beyond RGB565 rounding");
        if (paletted(c.type)) require(readMask == 0, "a 16-bit palette carried a mask");
    } else {
        // Only types 1 and 9 with a 32-bit palette and no quantization get here, so colour and
        // mask must match exactly.
        require(read.red == source.red && read.green == source.green && read.blue == source.blue,
                "an exact palette changed a colour");
        require(readMask == mask, "a 32-bit palette lost a mask value");
    }
}

void checkFile(const WriterCase& c, const std::vector<std::uint8_t>& file) {
    // A 4-byte prefix and 256 entries: 1028 bytes at depth 32, 516 at depth 16.
    const std::uint64_t paletteBlock =
        paletted(c.type) ? 4 + std::uint64_t{256} * static_cast<std::uint32_t>(c.paletteDepth / 8) : 0;
    // Must come before the next check, whose subtraction would wrap around on a shorter file.
    require(file.size() >= Format::headerSize + paletteBlock, "file shorter than header and palette");
    require(le32(file, 2) == file.size() - Format::headerSize - paletteBlock, "dataSize is not the rest of the file");

    const auto image = RLE::Reader(outputPath()).read(file);
    require(image->width == c.width && image->height == c.height, "size changed");
    // Rows are padded to a multiple of 4, so width 10 needs a stride of 12. A paletted type must
    // have the plane even when the source had no mask.
    require(image->maskStride == (paletted(c.type) ? static_cast<std::int32_t>((c.width + 3) / 4 * 4) : 0),
            "mask plane does not fit the store type");
    // Dithering spreads rounding error over neighbours, so no single pixel can be held to its
    // source; the size and mask plane checks above still apply.
    if (c.dithering) return;
    for (std::uint32_t y = 0; y < c.height; ++y)
        for (std::uint32_t x = 0; x < c.width; ++x) {
            const auto* p = image->data.get() + std::size_t{y} * static_cast<std::size_t>(image->stride) + 4 * x;
            const RLE::Color read(p[3], p[2], p[1], p[0]);
            const std::uint8_t readMask =
                image->hasMask() ? image->maskData.get()[std::size_t{y} * static_cast<std::size_t>(image->maskStride) + x] : 0;
            checkPixel(c, c.colorAt(x, y), c.maskAt(x, y), read, readMask);
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const WriterCase c = fuzzing::decodeCase(std::span<const std::uint8_t>(bytes, size));
    const auto image = fuzzing::makeImage(c);
    const Expectation expected = expectedFailures(c);
    const std::string& path = outputPath();
    try {
        RLE::Writer(*image, path, c.type, c.dithering, c.quantization, c.paletteDepth).write();
    } catch (const std::exception& e) {
        const std::string message = e.what();
        require(message.rfind(path + ": ", 0) == 0, "a failure without the path");
        const std::string cause = message.substr(path.size() + 2);
        // When both sets are empty, no message is accepted and any exception from the writer is a
        // finding.
        require(expected.mustOneOf.count(cause) || expected.mayMeet.count(cause), "a failure without its cause");
        return 0;
    } catch (...) {
        finding("a failure that is not a std::exception");
    }
    // Causes in mayMeet allow either outcome, so only mustOneOf rules out success.
    require(expected.mustOneOf.empty(), "a write that had to fail succeeded");
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Kept apart from the first try because no message is acceptable here: once the write has
    // succeeded, an exception from the reader is itself a finding.
    try {
        checkFile(c, file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        finding("the written file does not read back");
    }
    return 0;
}
