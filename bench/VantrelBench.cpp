// Vantrel's rows: decoding RLE files from memory per store type, and writing
// them per store type, with the exact picker, the octree and the octree with
// dithering for the paletted ones. Files go to a memory file system.

#include "Cases.h"
#include "RleFiles.h"
#include "api/Vantrel.h"
#include "host/Bitmap.h"
#include "rle/OutputFile.h"
#include "rle/Reader.h"

namespace bench {

namespace {

using Files = std::vector<Bytes>;
using Records = std::vector<std::unique_ptr<RLE::Bitmap>>;

// Paletted files are written with the octree, as most images have too many colours.
template <int type>
const Files& rleFiles(ImageSet set) {
    return derived<Files>(set, [](std::span<const Image> images) {
        Files files;
        for (const Image& image : images) files.push_back(encodeRle(*image.bitmap, {type, false, true}));
        return files;
    });
}

template <int type>
void registerDecode() {
    for (ImageSet set : allSets)
        registerCase("decode", set, "vantrel-type" + std::to_string(type), [](ImageSet s) {
            for (const Bytes& file : rleFiles<type>(s))
                benchmark::DoNotOptimize(RLE::Reader(scratchPath()).read(file).get());
        });
}

// Decoding into one buffer the caller keeps, as bindings and viewers do:
// no allocation and no fresh pages per image. The buffer is sized from the
// header in the same pass (readInto with a target chosen from the header).
template <int type>
void registerDecodeInto() {
    for (ImageSet set : allSets)
        registerCase("decode", set, "vantrel-type" + std::to_string(type) + "-into", [](ImageSet s) {
            static std::vector<std::uint8_t> pixels, mask;
            for (const Bytes& file : rleFiles<type>(s)) {
                RLE::Reader(scratchPath()).readInto(file, [](const RLE::HeaderInfo& info) {
                    const std::size_t size = std::size_t{info.width} * info.height;
                    if (pixels.size() < size * 4) pixels.resize(size * 4), mask.resize(size);
                    return RLE::DecodeTarget{RLE::PixelLayout::Bgra8, pixels.data(), std::size_t{info.width} * 4,
                                             mask.data(), info.width};
                });
                benchmark::DoNotOptimize(pixels.data());
            }
        });
}

// Each encoding is measured writing files, and into memory like the peers,
// which encode to memory ("-memory").
void registerEncode(const std::string& codec, Encoding encoding) {
    for (ImageSet set : allSets) {
        registerCase("encode", set, codec, [encoding](ImageSet s) {
            for (const Image& image : images(s)) writeRle(*image.bitmap, encoding);
        });
        registerCase("encode", set, codec + "-memory", [encoding](ImageSet s) {
            for (const Image& image : images(s))
                benchmark::DoNotOptimize(encodeRleInMemory(*image.bitmap, encoding));
        });
    }
}

void registerExactEncode(const std::string& codec, int type) {
    for (ImageSet set : allSets)
        registerCase("encode", set, codec, [type](ImageSet s) {
            for (const auto& image : derived<Records>(s, fewColorImages)) writeRle(*image, {type, false, false});
        });
}

// The public entry over host bitmaps that wrap the images' pixels, to hold it
// to the writer it calls ("-writerle" beside the row without it).
void registerWriteRle(const std::string& codec, Encoding encoding) {
    using HostBitmaps = std::vector<std::unique_ptr<Corvisk::Host::Bitmap>>;
    for (ImageSet set : allSets)
        registerCase("encode", set, codec + "-writerle", [encoding](ImageSet s) {
            const auto& bitmaps = derived<HostBitmaps>(s, [](std::span<const Image> images) {
                HostBitmaps made;
                for (const Image& image : images)
                    made.push_back(std::make_unique<Corvisk::Host::Bitmap>(
                        static_cast<int>(image.width), static_cast<int>(image.height), image.bitmap->stride,
                        Corvisk::Host::PixelFormat::Format32bppArgb, image.bitmap->data.get()));
                return made;
            });
            const Corvisk::RLEExportOptions options(static_cast<Corvisk::RLEType>(encoding.type),
                                                    encoding.useDithering, encoding.useQuantization, false,
                                                    Corvisk::RLEPaletteDepth::Depth32Bpp);
            for (const auto& bitmap : bitmaps) Corvisk::Vantrel::WriteRLE(*bitmap, nullptr, scratchPath(), options);
        });
}

// The file system's share of encoding: writing each image's store type 8
// file, already encoded, to the scratch path, rewritten in place as the QOI
// rows write theirs ("file-write"), and replaced as the writer replaces a
// file, through a temporary file renamed over it ("file-replace").
void registerFileLimit() {
    for (ImageSet set : allSets) {
        registerCase("limit", set, "file-write", [](ImageSet s) {
            for (const Bytes& file : rleFiles<8>(s)) writeFile(scratchPath(), file.data(), file.size());
        });
        registerCase("limit", set, "file-replace", [](ImageSet s) {
            for (const Bytes& file : rleFiles<8>(s)) {
                RLE::OutputFile output(scratchPath());
                output.write(file);
                output.close();
            }
        });
    }
}

const bool registered = [] {
    registerFileLimit();
    registerDecode<1>();
    registerDecode<3>();
    registerDecode<6>();
    registerDecode<7>();
    registerDecode<8>();
    registerDecode<9>();
    registerDecodeInto<1>();
    registerDecodeInto<3>();
    registerDecodeInto<9>();
    for (int type : {3, 6, 7, 8}) registerEncode("vantrel-type" + std::to_string(type), {type, false, false});
    registerWriteRle("vantrel-type8", {8, false, false});
    registerWriteRle("vantrel-type9-octree", {9, false, true});
    for (int type : {1, 9}) {
        const std::string name = "vantrel-type" + std::to_string(type);
        registerExactEncode(name + "-exact", type);
        registerEncode(name + "-octree", {type, false, true});
        registerEncode(name + "-octree-dither", {type, true, true});
    }
    return true;
}();

}  // namespace

}  // namespace bench
