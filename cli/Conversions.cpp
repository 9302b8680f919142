#include "Conversions.h"

#include <algorithm>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "FileKind.h"
#include "HostBitmaps.h"
#include "ImageLimits.h"
#include "IndexedPicture.h"
#include "InputFile.h"
#include "Png.h"
#include "SafeOutput.h"
#include "StoreTypeNotes.h"
#include "TeamColor.h"
#include "Thumbnail.h"
#include "api/RLEBitmap.h"
#include "api/RLEExportOptions.h"
#include "api/RLEException.h"
#include "api/Vantrel.h"

namespace cli {

namespace {

constexpr std::string_view tooManyColours =
    "Too many colors in image: full color quantization is needed.";

// Runs one step so that its failure message starts with the file's name:
// the codec names its file, but PNG decoding and the host layer's refusals
// ("Width and height must be positive.") do not.
// Running out of memory is told as what it means to the user.
template <class Step>
auto naming(const std::string& name, Step step) {
    try {
        return step();
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(name + ": " + tooLargeForMemory);
    } catch (const Corvisk::RLEException& e) {
        if (e.Kind() == Corvisk::RLEErrorKind::OutOfMemory)
            throw std::runtime_error(name + ": " + tooLargeForMemory);
        const std::string message = e.what();
        if (message.rfind(name + ": ", 0) == 0) throw;
        throw std::runtime_error(name + ": " + message);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        if (message.rfind(name + ": ", 0) == 0) throw;
        throw std::runtime_error(name + ": " + message);
    }
}

// Notes tell what the tool chose by itself; warnings what the user may not
// have meant.
void note(Progress& progress, const Settings& s, const std::string& text) {
    if (s.verbose && !s.quiet) progress.message("vantrel: " + text);
}

void warn(Progress& progress, const Settings& s, const std::string& text) {
    if (!s.quiet) progress.message("vantrel: warning: " + text);
}

std::string outputName(const SafeOutput& out) {
    return out.target() == "-" ? "<stdout>" : out.target();
}

bool endsWith(const std::string& s, std::string_view tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

Bytes readRleInput(const std::string& path, const Settings& s) {
    return naming(displayName(path), [&] { return readInput(path, rleBound(s.maxPixels)); });
}

Corvisk::RLEBitmap decodeRle(const std::string& name, const Bytes& bytes, const Settings& s) {
    return naming(name, [&] {
        return Corvisk::Vantrel::ReadRLE(name, bytes, Corvisk::RLELimits{s.maxPixels, 0});
    });
}

Corvisk::RLEBitmap readRle(const std::string& path, const Settings& s) {
    return decodeRle(displayName(path), readRleInput(path, s), s);
}

// What the decoded file is, from its description ("type 9 (paletted 32 bit,
// ...)") and its mask plane.
FileInfo describe(const std::string& name, const Corvisk::RLEBitmap& rle,
                  const std::vector<std::uint8_t>& maskValues) {
    FileInfo info{name, static_cast<std::uint32_t>(rle.Image().Width()),
                  static_cast<std::uint32_t>(rle.Image().Height()), rle.Image().Tag(),
                  rle.Mask() != nullptr};
    info.storeType = static_cast<std::uint32_t>(std::stoul(info.description.substr(5)));
    const bool palette16 = info.description.find("(paletted 16 bit") != std::string::npos;
    const bool palette32 = info.description.find("(paletted 32 bit") != std::string::npos;
    info.paletteDepth = palette16 ? 16 : palette32 ? 32 : 0;
    info.colorCount = info.paletteDepth ? 256 : 0;
    info.hasTeamColor = std::any_of(maskValues.begin(), maskValues.end(),
                                    [](std::uint8_t v) { return v != 0; });
    return info;
}

std::vector<std::uint8_t> maskValues(const Corvisk::RLEBitmap& rle) {
    return rle.Mask() ? fromHostMask(*rle.Mask()).pixels : std::vector<std::uint8_t>{};
}

// Where the palette of types 1 and 9 comes from: --quantize, or a shared
// palette, which is always the quantizer's.
Corvisk::RLEPaletteMode paletteMode(const Settings& s) {
    if (s.quantize == Quantize::Always || s.palette) return Corvisk::RLEPaletteMode::Quantized;
    return s.quantize == Quantize::Auto ? Corvisk::RLEPaletteMode::Auto : Corvisk::RLEPaletteMode::Exact;
}

// Encodes into memory and writes through the output's own descriptor;
// returns whether the palette is the quantizer's. The codec names the
// output it was given. A palette that does not fit concerns the input, and
// the message says how to make it fit. Refusals of the bitmaps name no file
// and concern the input too.
bool writeRle(Corvisk::Host::Bitmap& bitmap, Corvisk::Host::Bitmap* mask, SafeOutput& out,
              const Corvisk::RLEExportOptions& options, const Settings& s, const std::string& inputName) {
    const std::string name = outputName(out);
    Corvisk::RLEEncoding encoded;
    try {
        const auto quantizer = s.quantizer == Quantizer::Octree ? Corvisk::RLEQuantizer::Octree
                                                                : Corvisk::RLEQuantizer::PaletteBuilder;
        encoded = Corvisk::Vantrel::EncodeRLE(bitmap, mask, name, options, paletteMode(s), quantizer,
                                              s.palette.get());
    } catch (const std::exception& e) {
        const std::string message = e.what();
        if (endsWith(message, tooManyColours))
            throw std::runtime_error(inputName + ": " + std::string(tooManyColours) +
                                     " More than 256 colours: --quantize auto keeps an exact "
                                     "palette where the colours fit and quantizes the rest.");
        if (message.rfind(name + ": ", 0) == 0) throw;
        throw std::runtime_error(inputName + ": " + message);
    }
    out.write(encoded.Bytes);
    return encoded.Quantized;
}

std::unique_ptr<Corvisk::Host::Bitmap> readMask(const Job& job, const PngImage& image,
                                                const Settings& s, Progress& progress) {
    const Bytes bytes = readInput(job.maskInput, pngBound(s.maxPixels));
    if (const std::string reason = notPngReason(bytes); !reason.empty())
        throw std::runtime_error(job.maskInput + ": " + reason);
    const PngImage mask =
        naming(job.maskInput, [&] { return readPngMask(bytes, s.maxPixels); });
    if (mask.width != image.width || mask.height != image.height)
        throw std::runtime_error(job.maskInput + ": the mask is " + std::to_string(mask.width) +
                                 "x" + std::to_string(mask.height) + ", the image " +
                                 std::to_string(image.width) + "x" + std::to_string(image.height));
    if (job.siblingMask)
        note(progress, s, displayName(job.input) + ": using the mask " + job.maskInput);
    return toHostMask(mask);
}

PngImage readPngInput(const std::string& path, const Settings& s) {
    const std::string name = displayName(path);
    const Bytes bytes = readInput(path, pngBound(s.maxPixels));
    if (const std::string reason = notPngReason(bytes); !reason.empty())
        throw std::runtime_error(name + ": " + reason);
    return naming(name, [&] { return readPngImage(bytes, {s.maxPixels, false}); });
}

// Pixel i as ARGB, from either layout of a picture read from PNG.
std::uint32_t argbAt(const PngImage& image, std::size_t i) {
    if (image.layout == PngImage::Layout::Indexed) return image.palette[image.pixels[i]];
    const std::uint8_t* p = &image.pixels[4 * i];
    return std::uint32_t{p[3]} << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

std::size_t pixelCount(const PngImage& image) { return std::size_t{image.width} * image.height; }

// Whether some visible pixel has a colour other than black, which the shadow
// types cannot keep.
bool hasColour(const PngImage& image) {
    for (std::size_t i = 0; i < pixelCount(image); ++i)
        if (const std::uint32_t argb = argbAt(image, i); argb >> 24 != 0 && (argb & 0xffffff) != 0)
            return true;
    return false;
}

// Whether some visible pixel has a team-colour value; transparent pixels
// keep none in the file.
bool hasTeamColour(const PngImage& image, Corvisk::Host::Bitmap& mask) {
    const std::vector<std::uint8_t> values = fromHostMask(mask).pixels;
    for (std::size_t i = 0; i < pixelCount(image); ++i)
        if (values[i] != 0 && argbAt(image, i) >> 24 != 0) return true;
    return false;
}

void warnAboutLosses(const PngImage& image, bool withMask, const std::string& name,
                     const Settings& s, Progress& progress) {
    const StoreTypeNote& type = storeTypeNote(s.type);
    if (type.shadow && hasColour(image))
        warn(progress, s,
             name + ": type " + std::to_string(s.type) +
                 " stores shadows: every colour becomes black (types 3, 8 and 9 keep colours)");
    if (withMask && !type.teamColour)
        warn(progress, s,
             name + ": type " + std::to_string(s.type) +
                 " has no team colour: the mask is not stored (types 1 and 9 keep it)");
    else if (withMask && s.paletteDepth == 16)
        warn(progress, s, name + ": 16-bit palette entries hold no team colour: the mask is lost");
}

// The palette's source is not among them: see paletteMode.
Corvisk::RLEExportOptions exportOptions(const Settings& s, bool withMask) {
    return {static_cast<Corvisk::RLEType>(s.type), s.dither, false, withMask,
            static_cast<Corvisk::RLEPaletteDepth>(s.paletteDepth)};
}

// A file as decode writes it: the picture (a palette PNG where that is
// lossless and wanted, else RGBA, tinted with --team-color) and the mask plane.
struct Decoded {
    FileInfo info;
    PngImage picture;
    std::vector<std::uint8_t> mask;  // empty without a mask plane
};

FileInfo describe(const std::string& name, const Corvisk::RLEInfo& header,
                  const std::vector<std::uint8_t>& maskValues) {
    FileInfo info{name, header.Width, header.Height, header.Description, header.HasMask};
    info.storeType = header.StoreType;
    info.paletteDepth = static_cast<std::uint32_t>(header.PaletteDepth);
    info.colorCount = header.ColorCount;
    info.hasTeamColor = std::any_of(maskValues.begin(), maskValues.end(),
                                    [](std::uint8_t v) { return v != 0; });
    return info;
}

Decoded decodeForPng(const std::string& name, const Bytes& bytes, const Settings& s) {
    const Corvisk::RLEInfo header = naming(name, [&] { return Corvisk::Vantrel::ProbeRLE(name, bytes); });
    const std::uint64_t pixels = std::uint64_t{header.Width} * header.Height;
    // Images without pixels, and sizes that the bytes cannot back (a count
    // byte covers at most 255 pixels), are the whole read's to refuse, before
    // anything is allocated here.
    if (pixels == 0 || pixels > 255 * std::uint64_t{bytes.size()} ||
        (s.maxPixels != 0 && pixels > s.maxPixels)) {
        decodeRle(name, bytes, s);
        throw std::runtime_error(name + ": an image without pixels cannot be a PNG");
    }
    const std::uint32_t width = header.Width;
    Decoded d;
    d.picture.width = width;
    d.picture.height = header.Height;
    d.picture.description = header.Description;
    if (header.HasMask) d.mask.resize(pixels);
    std::uint8_t* mask = header.HasMask ? d.mask.data() : nullptr;
    auto decode = [&](Corvisk::RLEPixelLayout layout, std::uint8_t* into, std::size_t pixelBytes) {
        naming(name, [&] {
            return Corvisk::Vantrel::DecodeRLE(name, bytes, layout, into, width * pixelBytes, mask,
                                               width, Corvisk::RLELimits{s.maxPixels, 0});
        });
    };
    if (header.HasMask && !s.rgba && !s.teamColor) {
        std::vector<std::uint8_t> indexAlpha(pixels * 2);
        decode(Corvisk::RLEPixelLayout::IndexedAlpha8, indexAlpha.data(), 2);
        if (auto indexed = indexedPicture(width, header.Height, header.Palette, indexAlpha)) {
            indexed->description = header.Description;
            d.picture = std::move(*indexed);
            d.info = describe(name, header, d.mask);
            return d;
        }
    }
    d.picture.layout = PngImage::Layout::Rgba;
    d.picture.pixels.resize(pixels * 4);
    decode(Corvisk::RLEPixelLayout::Rgba8, d.picture.pixels.data(), 4);
    if (s.teamColor && header.HasMask) tintByMask(d.picture, d.mask, *s.teamColor);
    d.info = describe(name, header, d.mask);
    return d;
}

}  // namespace

// The header says all but whether a pixel uses a team colour, which only a
// palette with team colours can give and only the pixels tell; other files
// are read no further than their palette block. An image without pixels
// goes the decoding way too, which refuses it as before.
FileInfo inspectFile(const Job& job, const Settings& s) {
    const std::string name = displayName(job.input);
    std::optional<Bytes> input;  // a stream, read once for both steps
    if (isStream(job.input))
        input = readRleInput(job.input, s);
    else
        checkReadable(job.input);
    const Corvisk::RLEInfo header = naming(name, [&] {
        return input ? Corvisk::Vantrel::ProbeRLE(name, *input) : Corvisk::Vantrel::ProbeRLE(job.input);
    });
    const bool teamEntries = header.HasMask && std::any_of(header.Palette.begin(), header.Palette.end(),
                                                           [](std::uint32_t entry) { return entry >> 24 != 0; });
    if (teamEntries || header.Width == 0 || header.Height == 0) {
        const Corvisk::RLEBitmap rle = input ? decodeRle(name, *input, s) : readRle(job.input, s);
        return describe(name, rle, maskValues(rle));
    }
    FileInfo info{name, header.Width, header.Height, header.Description, header.HasMask};
    info.storeType = header.StoreType;
    info.paletteDepth = static_cast<std::uint32_t>(header.PaletteDepth);
    info.colorCount = header.ColorCount;
    return info;
}

ConversionReport decodeFile(const Job& job, const Settings& s, Progress& progress,
                            TemporaryFiles& temporaries) {
    const std::string name = displayName(job.input);
    const Decoded rle = decodeForPng(name, readRleInput(job.input, s), s);
    ConversionReport report{rle.info, name, job.output, {}, {},
                            rle.picture.layout == PngImage::Layout::Indexed ? "indexed" : "rgba", {}};

    SafeOutput imageOut(job.output, s.force, temporaries, job.outputFolder);
    report.output = outputName(imageOut);
    imageOut.write(naming(report.output, [&] { return writePng(rle.picture); }));

    const bool maskPlane = rle.info.hasMask && !s.noMask && !s.teamColor;
    const bool wanted = maskPlane && (rle.info.hasTeamColor || s.maskFile == MaskFile::Always);
    const std::string maskTarget = s.maskOutput.value_or(job.maskOutput);
    std::optional<SafeOutput> maskOut;
    if (wanted && maskTarget.empty()) {
        note(progress, s,
             name + ": the mask is not written to standard output (--mask-output FILE names it)");
    } else if (wanted) {
        maskOut.emplace(maskTarget, s.force, temporaries,
                        maskTarget == job.maskOutput ? job.outputFolder : std::string());
        PngImage plane;
        plane.width = rle.picture.width;
        plane.height = rle.picture.height;
        plane.layout = PngImage::Layout::Grey;
        plane.pixels = rle.mask;
        maskOut->write(naming(maskTarget, [&] { return writePng(plane); }));
        report.maskOutput = outputName(*maskOut);
    } else if (maskPlane) {
        note(progress, s, name + ": no pixel has a team-colour value, so no mask file (--mask always)");
    } else if (!rle.info.hasMask && !s.noMask && !s.teamColor &&
               (s.maskFile == MaskFile::Always || s.maskOutput)) {
        // Asked for by name or always, its absence is news.
        warn(progress, s,
             name + ": " + rle.info.description + " keeps no team colour, so no mask file is written");
    }
    imageOut.commit();
    if (maskOut) maskOut->commit();
    return report;
}

std::shared_ptr<const Corvisk::RLESharedPalette> buildSharedPalette(const std::vector<Job>& jobs,
                                                                    const Settings& s, Progress& progress) {
    auto palette = std::make_shared<Corvisk::RLESharedPalette>(static_cast<Corvisk::RLEPaletteDepth>(s.paletteDepth));
    std::size_t images = 0;
    for (const Job& job : jobs) {
        if (!job.error.empty()) continue;
        try {
            const PngImage image = readPngInput(job.input, s);
            const auto mask = job.maskInput.empty() ? nullptr : readMask(job, image, s, progress);
            const auto bitmap = toHostBitmap(image);
            palette->Add(*bitmap, mask.get());
            ++images;
        } catch (const std::exception&) {
            // Reported by the job itself when it runs.
        }
    }
    palette->Build();
    note(progress, s, "one palette of " + std::to_string(palette->Entries().size()) + " colours for " +
                          std::to_string(images) + " images");
    return palette;
}

ConversionReport encodeFile(const Job& job, const Settings& s, Progress& progress,
                            TemporaryFiles& temporaries) {
    const std::string name = displayName(job.input);
    const PngImage image = readPngInput(job.input, s);
    const auto mask = job.maskInput.empty() ? nullptr : readMask(job, image, s, progress);
    const auto bitmap = naming(name, [&] { return toHostBitmap(image); });
    warnAboutLosses(image, mask != nullptr, name, s, progress);

    SafeOutput out(job.output, s.force, temporaries, job.outputFolder);
    const bool paletted = storeTypeNote(s.type).palette;
    const bool quantized = writeRle(*bitmap, mask.get(), out, exportOptions(s, mask != nullptr), s, name);
    if (quantized && paletteMode(s) == Corvisk::RLEPaletteMode::Auto)
        note(progress, s, name + ": more than 256 colours, quantized");
    out.commit();

    const auto& type = storeTypeNote(s.type);
    ConversionReport report;
    report.rle = {name, image.width, image.height, {}, paletted};
    report.rle.storeType = static_cast<std::uint32_t>(s.type);
    report.rle.paletteDepth = paletted ? static_cast<std::uint32_t>(s.paletteDepth) : 0;
    report.rle.colorCount = paletted ? 256 : 0;
    report.rle.hasTeamColor =
        mask && type.teamColour && s.paletteDepth == 32 && hasTeamColour(image, *mask);
    report.input = name;
    report.output = outputName(out);
    report.maskInput = job.maskInput;
    if (paletted) report.palette = quantized ? "quantized" : "exact";
    return report;
}

// A thumbnail replaces its target unasked, as file managers expect; never
// the sprite it is made from (the same name twice, or a link to it).
void writeThumbnail(const Settings& s, TemporaryFiles& temporaries) {
    const std::string& in = s.inputs.at(0);
    const std::string& target = s.inputs.at(1);
    std::error_code unknown;  // what cannot be examined is not the input
    if (in != "-" && target != "-" && std::filesystem::equivalent(in, target, unknown))
        throw std::runtime_error(target + ": is the RLE file being read, not replaced");
    const std::string name = displayName(in);
    const Bytes bytes = readRleInput(in, s);
    const PngImage thumbnail = naming(name, [&] { return thumbnailOf(name, bytes, s.thumbnailSize); });
    SafeOutput out(target, true, temporaries);
    out.write(naming(target, [&] { return writePng(thumbnail); }));
    out.commit();
}

}  // namespace cli
