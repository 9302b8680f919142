// The C interface and Corvisk (host bitmaps and views of caller memory),
// driven as one person would drive each, for cross_surface.py: encodes
// pictures into files and decodes files into raw planes, one list of jobs a
// run.
//   surface_driver JOBS.json
// A picture file ("raw") holds width, height, palette size (0 for RGBA) as
// 32-bit little-endian numbers, the palette (red, green, blue, opacity
// entries), the pixels (4 bytes RGBA or 1 index a pixel), a byte 0 or 1 and,
// after a 1, the mask (1 byte a pixel). A decoded file is written the same
// way with RGBA pixels. A failure is written as OUT.error: the kind, a space
// and the library's message.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/Corvisk.h"
#include "host/BitmapLock.h"
#include "vantrel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// An empty palette means the pixels are RGBA with 4 bytes each; otherwise each pixel is one index.
// The encoders choose their layout from this alone, so palette and pixels have to be filled to
// match.
struct Picture {
    std::uint32_t width = 0, height = 0;
    Bytes palette;  // 4 bytes an entry
    Bytes pixels;
    Bytes mask;     // empty: none
};

// Reads the whole file as raw bytes. The exception is not caught in this program, so an unreadable
// input ends the run, unlike a library failure, which becomes an .error file.
Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The one check after the write also covers a failed open, because a stream that did not open
// stays in a failed state.
void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// Reads four bytes, lowest first: 0x2C, 0x01, 0, 0 give 300. Each byte is widened to 32 unsigned
// bits before its shift, so a top byte of 0x80 or more does not land in the sign of an int. at()
// throws when the bytes end too early.
std::uint32_t u32(const Bytes& b, std::size_t at) {
    return std::uint32_t{b.at(at)} | std::uint32_t{b.at(at + 1)} << 8 | std::uint32_t{b.at(at + 2)} << 16 |
           std::uint32_t{b.at(at + 3)} << 24;
}

// The inverse of u32(): appends the lowest byte first.
void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The parts have no markers, so each one's start follows from the sizes before it. For 2 by 2
// pixels with 256 palette entries, the palette starts at 12, the pixels at 1036, the mask flag is
// at 1040 and the mask starts at 1041. The sizes in the header must match the bytes that follow.
Picture readPicture(const std::string& path) {
    const Bytes b = readFile(path);
    Picture p;
    p.width = u32(b, 0);
    p.height = u32(b, 4);
    // One factor is widened first, so the product is computed in std::size_t and not in 32 bits.
    const std::size_t entries = u32(b, 8), count = std::size_t{p.width} * p.height;
    std::size_t at = 12;
    p.palette.assign(b.begin() + at, b.begin() + at + 4 * entries);
    at += 4 * entries;
    const std::size_t pixelBytes = entries ? count : 4 * count;
    p.pixels.assign(b.begin() + at, b.begin() + at + pixelBytes);
    at += pixelBytes;
    // The increment steps over the flag whatever its value, so the mask is taken from the byte
    // after it.
    if (b.at(at++) == 1) p.mask.assign(b.begin() + at, b.begin() + at + count);
    return p;
}

void writePicture(const std::string& path, std::uint32_t width, std::uint32_t height, const Bytes& rgba,
                  const Bytes& mask) {
    Bytes b;
    put32(b, width);
    put32(b, height);
    // A palette size of 0 marks the pixels as RGBA, so readPicture() can read the result back.
    put32(b, 0);
    b.insert(b.end(), rgba.begin(), rgba.end());
    b.push_back(mask.empty() ? 0 : 1);
    b.insert(b.end(), mask.begin(), mask.end());
    writeFile(path, b);
}

// The kind names contain no space, so the first space in the text ends the kind even though the
// message has spaces of its own.
void writeError(const std::string& out, const std::string& kind, const std::string& message) {
    const std::string text = kind + " " + message;
    writeFile(out + ".error", Bytes(text.begin(), text.end()));
}

// The view only points into the picture, which must outlive it and stay unchanged while it is
// used. The braces zero the fields not set here. Strides have no padding: 4 bytes a pixel for RGBA
// and one for indices and mask.
vantrel_view viewOf(const Picture& p) {
    vantrel_view view{};
    view.width = p.width;
    view.height = p.height;
    view.layout = p.palette.empty() ? VANTREL_RGBA8 : VANTREL_INDEXED8;
    view.pixels = p.pixels.data();
    view.stride = p.palette.empty() ? std::size_t{4} * p.width : p.width;
    view.mask = p.mask.empty() ? nullptr : p.mask.data();
    view.mask_stride = p.width;
    view.palette = p.palette.empty() ? nullptr : p.palette.data();
    // The palette is stored as bytes and counted in entries: 1024 bytes are 256 entries.
    view.palette_size = static_cast<std::uint32_t>(p.palette.size() / 4);
    return view;
}

// The table is indexed by the enum's value, so its order must follow vantrel_kind, with
// VANTREL_TOO_MANY_COLORS last. A new kind needs its name here and a new upper bound below.
const char* kindName(vantrel_kind kind) {
    static const char* const names[] = {"ok",          "invalid_file",     "truncated", "too_large",
                                        "limit_exceeded", "unsupported", "invalid_argument", "io",
                                        "out_of_memory", "too_many_colors"};
    return kind >= 0 && kind <= VANTREL_TOO_MANY_COLORS ? names[kind] : "unknown";
}

const char* kindName(Corvisk::RLEErrorKind kind) {
    // Corvisk's kinds have no value for success, so they are numbered one lower: its 0 becomes 1,
    // "invalid_file". Both enums must keep the same order for this to hold.
    return kindName(static_cast<vantrel_kind>(static_cast<int>(kind) + 1));
}

// These deleters let unique_ptr release the C objects on each way out, including the early return
// after a failed encode.
struct OptionsFree {
    void operator()(vantrel_options* o) const { vantrel_options_free(o); }
};
struct EncodingFree {
    void operator()(vantrel_encoding* e) const { vantrel_encoding_free(e); }
};

// Encodes through the C interface. The job is const, so operator[] needs each key to be present;
// "keep" alone may be missing and then counts as true. It is also the only encoder here that reads
// "keep" or writes a .warnings file.
void encodeWithC(const nlohmann::json& job, const Picture& picture) {
    const std::unique_ptr<vantrel_options, OptionsFree> options(vantrel_options_new());
    const std::string quantize = job["quantize"], quantizer = job["quantizer"];
    vantrel_options_set_store_type(options.get(), job["store_type"]);
    vantrel_options_set_palette_depth(options.get(), job["depth"]);
    // A word other than "never" or "always" selects the automatic mode, and below, a quantizer
    // other than "octree" selects the quality one. The Corvisk encoders fall back in the same way,
    // so a job means the same on each surface.
    vantrel_options_set_quantize(options.get(), quantize == "never"    ? VANTREL_QUANTIZE_NEVER
                                                : quantize == "always" ? VANTREL_QUANTIZE_ALWAYS
                                                                       : VANTREL_QUANTIZE_AUTO);
    vantrel_options_set_quantizer(options.get(),
                                  quantizer == "octree" ? VANTREL_QUANTIZER_OCTREE : VANTREL_QUANTIZER_QUALITY);
    vantrel_options_set_dither(options.get(), job["dither"].get<bool>() ? 1 : 0);
    vantrel_options_set_keep_palette(options.get(), job.value("keep", true) ? 1 : 0);
    const vantrel_view view = viewOf(picture);
    vantrel_encoding* made = nullptr;
    vantrel_error* error = nullptr;
    const std::string out = job["output"];
    if (vantrel_encode(&view, options.get(), &made, &error) != VANTREL_OK) {
        // The message is copied into the file's text before the error that holds it is freed.
        writeError(out, kindName(vantrel_error_kind(error)), vantrel_error_message(error));
        vantrel_error_free(error);
        return;
    }
    // Takes ownership only once the encode has succeeded. made stays in use below as a plain
    // pointer to the same object.
    const std::unique_ptr<vantrel_encoding, EncodingFree> encoding(made);
    const std::uint8_t* data = vantrel_encoding_data(made);
    writeFile(out, Bytes(data, data + vantrel_encoding_size(made)));
    // What it dropped, a line a loss, as the doors tell their users.
    std::string warnings;
    for (std::size_t i = 0; i < vantrel_encoding_warning_count(made); ++i)
        warnings.append(vantrel_encoding_warning(made, i)).append("\n");
    // Written even when there were no warnings, so an empty file means that nothing was reported.
    writeFile(out + ".warnings", Bytes(warnings.begin(), warnings.end()));
}

// Corvisk's own idiom: host bitmaps, blue before red, ARGB palettes.
void encodeWithCorvisk(const nlohmann::json& job, const Picture& picture) {
    namespace Host = Corvisk::Host;
    const int width = static_cast<int>(picture.width), height = static_cast<int>(picture.height);
    const bool indexed = !picture.palette.empty();
    Host::Bitmap bitmap(width, height, indexed ? Host::PixelFormat::Format8bppIndexed : Host::PixelFormat::Format32bppArgb);
    {
        // The inner block ends the lock's life before the palette is set and the bitmap is
        // encoded.
        Host::BitmapLock lock(bitmap, Host::ImageLockMode::WriteOnly);
        for (int y = 0; y < height; ++y) {
            // Rows are found through the bitmap's own stride, which need not equal the width in
            // bytes. The cast makes the product pointer-sized instead of int.
            auto* row = static_cast<std::uint8_t*>(lock.Data().Scan0) + static_cast<std::ptrdiff_t>(y) * lock.Data().Stride;
            for (int x = 0; x < width; ++x) {
                const std::size_t i = static_cast<std::size_t>(y) * picture.width + x;
                if (indexed) {
                    row[x] = picture.pixels[i];
                    continue;
                }
                const std::uint8_t* p = &picture.pixels[4 * i];
                // Swaps red and blue: RGBA 10, 20, 30, 255 is stored as 30, 20, 10, 255.
                row[4 * x] = p[2], row[4 * x + 1] = p[1], row[4 * x + 2] = p[0], row[4 * x + 3] = p[3];
            }
        }
    }
    if (indexed) {
        Host::ColorPalette palette;
        // The file keeps opacity last in an entry while FromArgb takes it first, so bytes 10, 20,
        // 30, 255 become FromArgb(255, 10, 20, 30).
        for (std::size_t i = 0; i < picture.palette.size(); i += 4)
            palette.Entries.push_back(Host::Color::FromArgb(picture.palette[i + 3], picture.palette[i],
                                                            picture.palette[i + 1], picture.palette[i + 2]));
        bitmap.SetPalette(palette);
    }
    std::unique_ptr<Host::Bitmap> mask;
    if (!picture.mask.empty()) {
        // The mask travels as an 8-bit indexed bitmap whose index bytes are the mask values. It is
        // copied row by row because the bitmap's rows may be longer than the picture's.
        mask = std::make_unique<Host::Bitmap>(width, height, Host::PixelFormat::Format8bppIndexed);
        Host::BitmapLock lock(*mask, Host::ImageLockMode::WriteOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<std::uint8_t*>(lock.Data().Scan0) + static_cast<std::ptrdiff_t>(y) * lock.Data().Stride,
                        &picture.mask[static_cast<std::size_t>(y) * picture.width], picture.width);
    }
    const std::string quantize = job["quantize"];
    // Quantizing is passed twice, as a flag here and as the mode below, and both come from the
    // same word so that they agree. The mask flag likewise follows from whether a mask bitmap was
    // made.
    const Corvisk::RLEExportOptions options(static_cast<Corvisk::RLEType>(job["store_type"].get<int>()),
                                            job["dither"].get<bool>(), quantize != "never", mask != nullptr,
                                            static_cast<Corvisk::RLEPaletteDepth>(job["depth"].get<int>()));
    const auto mode = quantize == "never"    ? Corvisk::RLEPaletteMode::Exact
                      : quantize == "always" ? Corvisk::RLEPaletteMode::Quantized
                                             : Corvisk::RLEPaletteMode::Auto;
    const auto quantizer =
        job["quantizer"] == "octree" ? Corvisk::RLEQuantizer::Octree : Corvisk::RLEQuantizer::PaletteBuilder;
    const std::string out = job["output"];
    try {
        writeFile(out, Corvisk::Vantrel::EncodeRLE(bitmap, mask.get(), "", options, mode, quantizer).Bytes);
    } catch (const Corvisk::RLEException& e) {
        writeError(out, kindName(e.Kind()), e.Message());
    }
}

// Corvisk from caller memory: the picture's own layout, RGBA or indexed.
void encodeWithCorviskView(const nlohmann::json& job, const Picture& picture) {
    // Packs each entry as 0xAARRGGBB: bytes 10, 20, 30, 255 become 0xFF0A141E.
    std::vector<std::uint32_t> palette;
    for (std::size_t i = 0; i < picture.palette.size(); i += 4)
        palette.push_back(std::uint32_t{picture.palette[i + 3]} << 24 | std::uint32_t{picture.palette[i]} << 16 |
                          std::uint32_t{picture.palette[i + 1]} << 8 | picture.palette[i + 2]);
    Corvisk::RLEImageView view;
    view.Width = picture.width;
    view.Height = picture.height;
    view.Layout = palette.empty() ? Corvisk::RLEPixelLayout::Rgba8 : Corvisk::RLEPixelLayout::Indexed8;
    // Pixels and mask are not copied here: the view points into the picture, which has to stay
    // alive until EncodeRLE returns.
    view.Pixels = picture.pixels.data();
    view.Stride = palette.empty() ? std::size_t{4} * picture.width : picture.width;
    view.Mask = picture.mask.empty() ? nullptr : picture.mask.data();
    view.MaskStride = picture.width;
    view.Palette = palette;
    const std::string quantize = job["quantize"];
    // The same options as in encodeWithCorvisk(), so a job differs between the two only in how the
    // picture is handed over. Keep both in step when one changes.
    const Corvisk::RLEExportOptions options(static_cast<Corvisk::RLEType>(job["store_type"].get<int>()),
                                            job["dither"].get<bool>(), quantize != "never", view.Mask != nullptr,
                                            static_cast<Corvisk::RLEPaletteDepth>(job["depth"].get<int>()));
    const auto mode = quantize == "never"    ? Corvisk::RLEPaletteMode::Exact
                      : quantize == "always" ? Corvisk::RLEPaletteMode::Quantized
                                             : Corvisk::RLEPaletteMode::Auto;
    const auto quantizer =
        job["quantizer"] == "octree" ? Corvisk::RLEQuantizer::Octree : Corvisk::RLEQuantizer::PaletteBuilder;
    const std::string out = job["output"];
    try {
        writeFile(out, Corvisk::Vantrel::EncodeRLE(view, "", options, mode, quantizer).Bytes);
    } catch (const Corvisk::RLEException& e) {
        writeError(out, kindName(e.Kind()), e.Message());
    }
}

void decodeWithC(const nlohmann::json& job) {
    vantrel_image* image = nullptr;
    vantrel_error* error = nullptr;
    const std::string out = job["output"], input = job["input"];
    if (vantrel_read_file(input.c_str(), VANTREL_RGBA8, nullptr, &image, &error) != VANTREL_OK) {
        writeError(out, kindName(vantrel_error_kind(error)), vantrel_error_message(error));
        vantrel_error_free(error);
        return;
    }
    const std::size_t width = image->info.width, height = image->info.height;
    Bytes rgba, mask;
    // Copies row by row because the image's strides may be longer than its rows, while the written
    // file has no padding. An image without a mask leaves mask empty, which writePicture() records
    // as flag 0.
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = image->pixels + y * image->stride;
        rgba.insert(rgba.end(), row, row + 4 * width);
        if (image->mask) mask.insert(mask.end(), image->mask + y * image->mask_stride, image->mask + y * image->mask_stride + width);
    }
    writePicture(out, image->info.width, image->info.height, rgba, mask);
    // Freed last, since the rows and the sizes passed to writePicture() are read from the image.
    vantrel_image_free(image);
}

void decodeWithCorvisk(const nlohmann::json& job) {
    namespace Host = Corvisk::Host;
    const std::string out = job["output"], input = job["input"];
    try {
        Corvisk::RLEBitmap rle = Corvisk::Vantrel::ReadRLE(input);
        Host::Bitmap& image = rle.Image();
        const auto width = static_cast<std::uint32_t>(image.Width()), height = static_cast<std::uint32_t>(image.Height());
        Bytes rgba, mask;
        {
            // The lock covers only the copying of the colour plane; the mask is a bitmap of its
            // own and gets its own lock below.
            Host::BitmapLock lock(image);
            for (std::uint32_t y = 0; y < height; ++y) {
                const auto* row = static_cast<const std::uint8_t*>(lock.Data().Scan0) + static_cast<std::ptrdiff_t>(y) * lock.Data().Stride;
                // Turns the bitmap's blue-first bytes back into RGBA, the reverse of
                // encodeWithCorvisk(), so files from both decoders can be compared byte by byte.
                for (std::uint32_t x = 0; x < width; ++x)
                    rgba.insert(rgba.end(), {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]});
            }
        }
        // A null plane means the file had no mask. The vector then stays empty and no mask is
        // written.
        if (Host::Bitmap* plane = rle.Mask()) {
            Host::BitmapLock lock(*plane);
            for (std::uint32_t y = 0; y < height; ++y) {
                const auto* row = static_cast<const std::uint8_t*>(lock.Data().Scan0) + static_cast<std::ptrdiff_t>(y) * lock.Data().Stride;
                mask.insert(mask.end(), row, row + width);
            }
        }
        writePicture(out, width, height, rgba, mask);
    } catch (const Corvisk::RLEException& e) {
        writeError(out, kindName(e.Kind()), e.Message());
    }
}

}  // namespace

// Runs the jobs in order. A failure the library reports goes into that job's .error file and the
// next job follows, so exit code 0 does not mean that each job succeeded. An uncaught exception,
// such as an unreadable input or broken JSON, ends the run and leaves the later jobs undone. A
// wrong number of arguments returns 2.
int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const Bytes text = readFile(argv[1]);
    for (const nlohmann::json& job : nlohmann::json::parse(text.begin(), text.end())) {
        const std::string surface = job["surface"], action = job["action"];
        // Words that are not recognised fall through: an action other than "encode" decodes, and a
        // surface other than those named uses host bitmaps. Decoding for "corvisk-view" therefore
        // goes through decodeWithCorvisk() as well.
        if (action == "encode") {
            const Picture picture = readPicture(job["input"]);
            if (surface == "c") encodeWithC(job, picture);
            else if (surface == "corvisk-view") encodeWithCorviskView(job, picture);
            else encodeWithCorvisk(job, picture);
        } else if (surface == "c") {
            decodeWithC(job);
        } else {
            decodeWithCorvisk(job);
        }
    }
    return 0;
}
