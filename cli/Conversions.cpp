#include "Conversions.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "FileError.h"
#include "HostBitmaps.h"
#include "ImageLimits.h"
#include "IndexedPicture.h"
#include "InputFile.h"
#include "System.h"
#include "Png.h"
#include "SafeOutput.h"
#include "StoreChoice.h"
#include "TeamColor.h"
#include "Thumbnail.h"
#include "api/RLEBitmap.h"
#include "api/RLEExportOptions.h"
#include "api/RLEException.h"
#include "api/Vantrel.h"
#include "policy/Encoding.h"
#include "policy/FileKind.h"
#include "policy/SharedPalette.h"
#include "policy/StoreTypes.h"
#include "image/Error.h"

namespace cli {

namespace {

// Runs one step so that its failure message starts with the file's name:
// the codec and the tool's own file errors name their file, PNG decoding
// does not. Running out of memory is told as what it means to the user.
template <class Step>
auto naming(const std::string& name, Step step) {
    try {
        return step();
    } catch (const FileError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw FileError(name, tooLargeForMemory);
    } catch (const Corvisk::RLEException& e) {
        if (e.Kind() == Corvisk::RLEErrorKind::OutOfMemory) throw FileError(name, tooLargeForMemory);
        if (!e.Name().empty()) throw;
        throw FileError(name, e.Message());
    } catch (const RLE::Error& e) {
        if (e.kind() == RLE::ErrorKind::OutOfMemory) throw FileError(name, tooLargeForMemory);
        if (!e.name().empty()) throw;
        throw FileError(name, e.message());
    } catch (const std::exception& e) {
        throw FileError(name, e.what());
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

// A kind of file as the tool names it: with the command that reads it, where
// there is one.
std::string kindName(Policy::FileKind kind) {
    std::string name = Policy::fileKindName(kind);
    if (kind == Policy::FileKind::Png) name += " (vantrel encode reads it)";
    if (kind == Policy::FileKind::Rle) name += " (vantrel decode reads it)";
    return name;
}

// Why bytes cannot be a PNG file, naming what they are when they are a
// well-known other kind, or empty when they start with the PNG signature.
std::string notPngReason(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return "not a PNG file: the file is empty";
    switch (const Policy::FileKind kind = Policy::fileKindOf(bytes)) {
    case Policy::FileKind::Png: return {};
    case Policy::FileKind::Unknown: return "not a PNG file: it does not start with the PNG signature";
    default: return "not a PNG file: it is " + kindName(kind);
    }
}

// Runs a step on an input that should be an RLE sprite; when it fails and
// the input is something else entirely, the message says what it is.
// head() gives the input's first bytes, and is asked only then.
template <class Head, class Step>
auto sayingWhatItIs(Head head, Step step) {
    try {
        return step();
    } catch (const std::exception& e) {
        std::string kind;
        try {
            kind = Policy::notRleNote(head(), kindName);
        } catch (const std::exception&) {
            // Unreadable now: the refusal stands alone.
        }
        if (kind.empty()) throw;
        throw std::runtime_error(std::string(e.what()) + " " + kind);
    }
}

// The first bytes of a file, enough to tell its kind.
Bytes headOf(const std::string& path) {
    constexpr std::size_t headBytes = 16;
    return readInput(path, {headBytes, [](std::span<const std::uint8_t>) { return headBytes; }});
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

std::vector<std::uint8_t> maskValues(const Corvisk::RLEBitmap& rle) {
    return rle.Mask() ? fromHostMask(*rle.Mask()).pixels : std::vector<std::uint8_t>{};
}

// The library's choices, from the command line's. --shared-palette means
// one palette for every image of the run, also for those whose colours fit.
Policy::EncodeOptions encodeOptions(const Settings& s, const StoreChoice& choice) {
    Policy::EncodeOptions o;
    o.storeType = static_cast<std::uint32_t>(choice.type);
    o.quantize = s.palette ? Quantize::Always : s.quantize;
    o.quantizer = s.quantizer;
    o.paletteDepth = static_cast<std::uint32_t>(choice.paletteDepth);
    o.dither = s.dither;
    o.sharedPalette = s.palette.get();
    return o;
}

// An image read from PNG, and its mask plane, as the library sees them.
class PictureView {
public:
    PictureView(const PngImage& image, const PngImage* mask) {
        view_.width = image.width;
        view_.height = image.height;
        view_.pixels = image.pixels.data();
        if (image.layout == PngImage::Layout::Indexed) {
            for (std::uint32_t argb : image.palette) palette.emplace_back(argb);
            view_.format = RLE::ViewFormat::Indexed8;
            view_.stride = image.width;
            view_.palette = palette.data();
            view_.paletteSize = static_cast<std::uint32_t>(palette.size());
        } else {
            view_.format = RLE::ViewFormat::Rgba8;
            view_.stride = std::ptrdiff_t{4} * image.width;
        }
        if (mask) {
            view_.mask = mask->pixels.data();
            view_.maskStride = mask->width;
        }
    }
    const RLE::ImageView& view() const { return view_; }

private:
    std::vector<RLE::Color> palette;
    RLE::ImageView view_;
};

// Encodes into memory and writes through the output's own descriptor;
// returns the palette used. The codec names the output it was given. A
// palette that does not fit concerns the input, and the message says how to
// make it fit.
Policy::PaletteUsed writeRle(const RLE::ImageView& view, SafeOutput& out, const Settings& s,
                             const StoreChoice& choice, const std::string& inputName) {
    const std::string name = outputName(out);
    Policy::Encoded encoded;
    try {
        encoded = Policy::encode(view, encodeOptions(s, choice), name);
    } catch (const RLE::Error& e) {
        // Only --quantize never gets here: one sentence, the way out in it.
        if (e.kind() == RLE::ErrorKind::TooManyColors)
            throw std::runtime_error(inputName + ": more than 256 colours, too many for the exact palette "
                                                 "of --quantize never; without it they are quantized");
        throw;
    }
    out.write(encoded.bytes);
    return encoded.palette;
}

PngImage readMask(const Job& job, const PngImage& image, const Settings& s, Progress& progress) {
    const Bytes bytes = readInput(job.maskInput, pngBound(s.maxPixels));
    if (const std::string reason = notPngReason(bytes); !reason.empty())
        throw std::runtime_error(job.maskInput + ": " + reason);
    const MaskPlane read = naming(job.maskInput, [&] { return readPngMask(bytes, s.maxPixels); });
    const PngImage& mask = read.plane;
    if (mask.width != image.width || mask.height != image.height)
        throw std::runtime_error(job.maskInput + ": the mask is " + std::to_string(mask.width) +
                                 "x" + std::to_string(mask.height) + ", the image " +
                                 std::to_string(image.width) + "x" + std::to_string(image.height));
    if (job.siblingMask)
        note(progress, s, displayName(job.input) + ": using the mask " + job.maskInput);
    // Not what a mask usually is, so told without -v.
    if (!read.taken.empty() && !s.quiet)
        progress.message("vantrel: " + job.maskInput + ": the mask is " + read.taken);
    return mask;
}

// The mask of --team-from, made from the picture; says how many pixels it
// found, and warns when none.
PngImage keyMask(const std::string& name, const PngImage& image, const KeyColour& key, const Settings& s,
                 Progress& progress) {
    std::size_t found = 0;
    PngImage mask = keyColourMask(image, key.rgb, key.tolerance, found);
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(key.rgb));
    const std::string what = std::string(colour) + (key.tolerance ? " (within " + std::to_string(key.tolerance) + ")" : "");
    if (found == 0)
        warn(progress, s, name + ": no visible pixel has the key colour " + what + ", so the mask is empty");
    else
        note(progress, s, name + ": " + std::to_string(found) + " pixels of the key colour " + what +
                              " have team colour");
    return mask;
}

PngImage readPngInput(const std::string& path, const Settings& s) {
    const std::string name = displayName(path);
    const Bytes bytes = readInput(path, pngBound(s.maxPixels));
    if (const std::string reason = notPngReason(bytes); !reason.empty())
        throw std::runtime_error(name + ": " + reason);
    return naming(name, [&] { return readPngImage(bytes, {s.maxPixels, false}); });
}

// Whether some visible pixel has a team-colour value; transparent pixels
// keep none in the file.
bool hasTeamColour(const PngImage& image, const PngImage& mask) {
    const std::size_t pixels = std::size_t{image.width} * image.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint32_t opacity = image.layout == PngImage::Layout::Indexed
                                          ? image.palette[image.pixels[i]] >> 24
                                          : image.pixels[4 * i + 3];
        if (mask.pixels[i] != 0 && opacity != 0) return true;
    }
    return false;
}

// What the store type drops, told before encoding (so also when it then
// fails); the losses are returned for what is told after it: partial
// opacity, whose fate depends on the palette the file gets.
std::vector<Policy::Loss> warnAboutLosses(const RLE::ImageView& view, const std::string& name,
                                          const StoreChoice& choice, const Settings& s, Progress& progress) {
    const Policy::EncodeOptions options = encodeOptions(s, choice);
    const std::vector<Policy::Loss> losses = Policy::losses(view, options);
    for (const Policy::Loss loss : losses)
        if (loss != Policy::Loss::PartialOpacity)
            warn(progress, s, name + ": " + Policy::warning(loss, options, Policy::PaletteUsed::None));
    return losses;
}

// Without -t the tool chose by itself; -v says what and why.
void noteStoreChoice(const std::string& name, const StoreChoice& choice, Progress& progress,
                     const Settings& s) {
    const bool paletted = Policy::findStoreType(static_cast<std::uint32_t>(choice.type))->paletted;
    const std::string what = name + ": type " + std::to_string(choice.type) +
                             (paletted ? ", " + std::to_string(choice.paletteDepth) + "-bit palette" : "");
    if (choice.from == StoreChoice::From::Description)
        note(progress, s, what + ", as its Description says (-t chooses another)");
    else if (choice.from == StoreChoice::From::Default)
        note(progress, s, what + ", the default without -t (no Description from vantrel decode)");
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
    const auto head = [&] { return input ? *input : headOf(job.input); };
    const Corvisk::RLEInfo header = sayingWhatItIs(head, [&] {
        return naming(name, [&] {
            return input ? Corvisk::Vantrel::ProbeRLE(name, *input) : Corvisk::Vantrel::ProbeRLE(system::pathOf(job.input));
        });
    });
    const bool teamEntries = header.HasMask && std::any_of(header.Palette.begin(), header.Palette.end(),
                                                           [](std::uint32_t entry) { return entry >> 24 != 0; });
    if (teamEntries || header.Width == 0 || header.Height == 0) {
        const Corvisk::RLEBitmap rle = input ? decodeRle(name, *input, s) : readRle(job.input, s);
        return describe(name, header, maskValues(rle));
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
    const Bytes bytes = readRleInput(job.input, s);
    const Decoded rle = sayingWhatItIs([&] { return bytes; }, [&] { return decodeForPng(name, bytes, s); });
    ConversionReport report{rle.info, name, job.output, {}, {},
                            rle.picture.layout == PngImage::Layout::Indexed ? "indexed" : "rgba", {}, {}};

    SafeOutput imageOut(job.output, s.force, temporaries, job.outputFolder, s.dryRun);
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
                        maskTarget == job.maskOutput ? job.outputFolder : std::string(), s.dryRun);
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

std::shared_ptr<const Policy::SharedPalette> buildSharedPalette(const std::vector<Job>& jobs,
                                                                const Settings& s, Progress& progress) {
    auto palette = std::make_shared<Policy::SharedPalette>(static_cast<std::uint32_t>(s.paletteDepth));
    std::size_t images = 0;
    for (const Job& job : jobs) {
        if (!job.error.empty()) continue;
        try {
            const PngImage image = readPngInput(job.input, s);
            const std::optional<PngImage> mask =
                job.maskInput.empty() ? std::nullopt : std::optional(readMask(job, image, s, progress));
            palette->add(PictureView(image, mask ? &*mask : nullptr).view());
            ++images;
        } catch (const std::exception&) {
            // Reported by the job itself when it runs.
        }
    }
    palette->build();
    note(progress, s, "one palette of " + std::to_string(palette->palette().entries.size()) + " colours for " +
                          std::to_string(images) + " images");
    return palette;
}

ConversionReport encodeFile(const Job& job, const Settings& s, Progress& progress,
                            TemporaryFiles& temporaries) {
    const std::string name = displayName(job.input);
    const PngImage image = readPngInput(job.input, s);
    const std::optional<PngImage> mask =
        s.teamFrom ? std::optional(keyMask(name, image, *s.teamFrom, s, progress))
        : job.maskInput.empty() ? std::nullopt
                                : std::optional(readMask(job, image, s, progress));
    const PictureView picture(image, mask ? &*mask : nullptr);
    const StoreChoice choice = storeChoice(image.description, s);
    noteStoreChoice(name, choice, progress, s);
    const std::vector<Policy::Loss> losses = warnAboutLosses(picture.view(), name, choice, s, progress);

    SafeOutput out(job.output, s.force, temporaries, job.outputFolder, s.dryRun);
    const Policy::StoreTypeFacts& type = *Policy::findStoreType(static_cast<std::uint32_t>(choice.type));
    const Policy::PaletteUsed used = writeRle(picture.view(), out, s, choice, name);
    if (std::find(losses.begin(), losses.end(), Policy::Loss::PartialOpacity) != losses.end())
        warn(progress, s,
             name + ": " + Policy::warning(Policy::Loss::PartialOpacity, encodeOptions(s, choice), used));
    const bool quantized = used == Policy::PaletteUsed::Quantized;
    if (quantized && s.quantize == Quantize::Auto)
        note(progress, s, name + ": more than 256 colours, quantized");
    out.commit();

    ConversionReport report;
    report.rle = {name, image.width, image.height, {}, type.paletted};
    report.rle.storeType = type.id;
    report.rle.paletteDepth = type.paletted ? static_cast<std::uint32_t>(choice.paletteDepth) : 0;
    report.rle.colorCount = type.paletted ? 256 : 0;
    report.rle.hasTeamColor =
        mask && type.maskKept && choice.paletteDepth == 32 && hasTeamColour(image, *mask);
    report.typeFrom = fromName(choice.from);
    report.input = name;
    report.output = outputName(out);
    report.maskInput = job.maskInput;
    if (type.paletted) report.palette = quantized ? "quantized" : "exact";
    return report;
}

// A thumbnail replaces its target with --force only, as every output of the
// tool (file managers pass it); never the sprite it is made from (the same
// name twice, or a link to it), whatever the options.
void writeThumbnail(const Settings& s, TemporaryFiles& temporaries) {
    const std::string& in = s.inputs.at(0);
    const std::string& target = s.thumbnailOutput;
    std::error_code unknown;  // what cannot be examined is not the input
    if (in != "-" && target != "-" && std::filesystem::equivalent(system::pathOf(in), system::pathOf(target), unknown))
        throw std::runtime_error(target + ": is the RLE file being read, not replaced");
    const std::string name = displayName(in);
    const Bytes bytes = readRleInput(in, s);
    const PngImage thumbnail = sayingWhatItIs(
        [&] { return bytes; }, [&] { return naming(name, [&] { return thumbnailOf(name, bytes, s.thumbnailSize); }); });
    SafeOutput out(target, s.force, temporaries);
    out.write(naming(target, [&] { return writePng(thumbnail); }));
    out.commit();
}

}  // namespace cli
