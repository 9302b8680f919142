#include "Conversions.h"

#include <optional>
#include <stdexcept>

#include "HostBitmaps.h"
#include "InputFile.h"
#include "Png.h"
#include "SafeOutput.h"
#include "api/RLEBitmap.h"
#include "api/RLEExportOptions.h"
#include "api/Vantrel.h"

namespace cli {

namespace {

// Runs one step so that its failure message starts with the file's name:
// the codec names its file, but PNG decoding and the host layer's refusals
// ("Width and height must be positive.") do not.
template <class Step>
auto naming(const std::string& name, Step step) {
    try {
        return step();
    } catch (const std::exception& e) {
        const std::string message = e.what();
        if (message.rfind(name + ": ", 0) == 0) throw;
        throw std::runtime_error(name + ": " + message);
    }
}

void note(Progress& progress, const Settings& s, const std::string& text) {
    if (!s.quiet) progress.message("vantrel: " + text);
}

std::string outputName(const SafeOutput& out) {
    return out.target() == "-" ? "<stdout>" : out.target();
}

Corvisk::RLEBitmap readRle(const Job& job) {
    const std::string name = displayName(job.input);
    return naming(name, [&] { return Corvisk::Vantrel::ReadRLE(name, readInput(job.input)); });
}

// Encodes into memory and writes through the output's own descriptor. The
// codec names the output it was given; refusals of the bitmaps name no file
// and concern the input.
void writeRle(Corvisk::Host::Bitmap& bitmap, Corvisk::Host::Bitmap* mask, SafeOutput& out,
              const Corvisk::RLEExportOptions& options, const std::string& inputName) {
    const std::string name = outputName(out);
    Bytes bytes;
    try {
        bytes = Corvisk::Vantrel::EncodeRLE(bitmap, mask, name, options);
    } catch (const std::exception& e) {
        const std::string message = e.what();
        if (message.rfind(name + ": ", 0) == 0) throw;
        throw std::runtime_error(inputName + ": " + message);
    }
    out.write(bytes);
}

std::unique_ptr<Corvisk::Host::Bitmap> readMask(const Job& job, const PngImage& image,
                                                const Settings& s, Progress& progress) {
    const Bytes bytes = readInput(job.maskInput);
    const PngImage mask = naming(job.maskInput, [&] { return readPngMask(bytes); });
    if (mask.width != image.width || mask.height != image.height)
        throw std::runtime_error(job.maskInput + ": the mask is " + std::to_string(mask.width) +
                                 "x" + std::to_string(mask.height) + ", the image " +
                                 std::to_string(image.width) + "x" + std::to_string(image.height));
    if (job.siblingMask)
        note(progress, s, displayName(job.input) + ": using the mask " + job.maskInput);
    return toHostMask(mask);
}

}  // namespace

FileInfo inspectFile(const Job& job) {
    const Corvisk::RLEBitmap rle = readRle(job);
    return {displayName(job.input), static_cast<std::uint32_t>(rle.Image().Width()),
            static_cast<std::uint32_t>(rle.Image().Height()), rle.Image().Tag(),
            rle.Mask() != nullptr};
}

void decodeFile(const Job& job, const Settings& s, Progress& progress,
                TemporaryFiles& temporaries) {
    SafeOutput imageOut(job.output, s.force, temporaries);
    const Corvisk::RLEBitmap rle = readRle(job);
    imageOut.write(
        naming(outputName(imageOut), [&] { return writePng(fromHostImage(rle.Image())); }));

    std::optional<SafeOutput> maskOut;
    if (rle.Mask() && !s.noMask) {
        if (job.maskOutput.empty()) {
            note(progress, s,
                 displayName(job.input) + ": the mask is not written to standard output");
        } else {
            maskOut.emplace(job.maskOutput, s.force, temporaries);
            maskOut->write(
                naming(job.maskOutput, [&] { return writePng(fromHostMask(*rle.Mask())); }));
        }
    }
    imageOut.commit();
    if (maskOut) maskOut->commit();
}

void encodeFile(const Job& job, const Settings& s, Progress& progress,
                TemporaryFiles& temporaries) {
    const std::string name = displayName(job.input);
    SafeOutput out(job.output, s.force, temporaries);
    const Bytes bytes = readInput(job.input);
    const PngImage image = naming(name, [&] { return readPngImage(bytes); });
    const auto mask = job.maskInput.empty() ? nullptr : readMask(job, image, s, progress);
    const auto bitmap = naming(name, [&] { return toHostBitmap(image); });

    const Corvisk::RLEExportOptions options(static_cast<Corvisk::RLEType>(s.type), s.dither,
                                            s.quantize, mask != nullptr,
                                            static_cast<Corvisk::RLEPaletteDepth>(s.paletteDepth));
    writeRle(*bitmap, mask.get(), out, options, name);
    out.commit();
}

}  // namespace cli
