// Writes the seed corpus of every harness: make_seeds FOLDER
// creates FOLDER/reader, FOLDER/capi, FOLDER/writer, FOLDER/octree and FOLDER/palette_builder.
//
// Reader seeds are small files of every store type, built byte by byte so
// that they also hold what the writer never produces (16-bit palettes for
// store type 1, a zero byte before a row, a palette block on store type 3).

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "WriterInput.h"
#include "rle/Reader.h"
#include "rle/Writer.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using vtest::Bytes;
using vtest::RleFileBuilder;

std::vector<Bytes> readerSeeds() {
    const std::vector<RLE::Color> palette = {RLE::Color(9, 1, 2, 3), RLE::Color(255, 40, 50, 60),
                                             RLE::Color(0, 200, 100, 50)};
    return {
        RleFileBuilder(0, 0, 3).bytes(),
        RleFileBuilder(4, 2, 1).palette32(palette).row({1, 2, 0, 1, 1}).row({0, 4, 1, 1, 0, 2}).bytes(),
        RleFileBuilder(3, 1, 1).palette16({0x1234, 0xFFFF}).row({0, 3, 0, 1, 1}).bytes(),
        RleFileBuilder(3, 2, 3).row({0, 3, 1, 2, 3, 4, 5, 6}).gapBeforeNextRow({0}).row({3}).bytes(),
        RleFileBuilder(2, 1, 3).palette32(palette).row({0, 2, 0xFF, 0xFF, 0, 0xF8}).bytes(),
        RleFileBuilder(300, 1, 6).row({255, 0, 10, 35}).bytes(),
        RleFileBuilder(5, 2, 6).row({0, 5}).row({2, 2, 1}).bytes(),
        RleFileBuilder(3, 2, 7).row({0, 0x81, 20, 0, 0x02}).row({1, 0x82, 17, 32}).bytes(),
        RleFileBuilder(2, 2, 8).row({0, 0x81, 5, 1, 2, 0, 1, 3, 4}).row({2}).bytes(),
        RleFileBuilder(130, 1, 8).row([] {
            Bytes row{0, 127};
            for (int i = 0; i < 127; ++i) row.insert(row.end(), {static_cast<std::uint8_t>(i), 0x80});
            row.insert(row.end(), {0, 0x83, 31, 0, 0, 16, 1, 1, 0, 2, 2});
            return row;
        }()).bytes(),
        RleFileBuilder(3, 1, 9).palette16({0x1234}).row({0, 0x82, 4, 0, 30, 0, 0, 1, 0}).bytes(),
        RleFileBuilder(4, 2, 9).palette32(palette).row({0, 2, 1, 2, 0, 0x82, 7, 0, 31, 1}).row({4}).bytes(),
    };
}

// Writer inputs (see WriterInput.h): images of every store type, opaque,
// half transparent and transparent pixels, rows longer than a run, indexed
// images, masks, and both palette depths.
std::vector<fuzzing::WriterCase> writerCases() {
    using fuzzing::WriterCase;
    // Pixels as blue, green, red, opacity.
    const Bytes mixed = {10, 20, 30, 255, 200, 100, 50, 255, 0, 0, 0, 0, 90, 90, 90, 128,
                         1, 2, 3, 100, 40, 50, 60, 3, 255, 255, 255, 255, 7, 7, 7, 0};
    const std::vector<RLE::Color> palette = {RLE::Color(255, 200, 0, 0), RLE::Color(0, 1, 2, 3),
                                             RLE::Color(100, 0, 200, 0), RLE::Color(255, 0, 0, 200)};
    std::vector<WriterCase> cases;
    for (int type : {1, 3, 6, 7, 8, 9}) {
        WriterCase plain;
        plain.type = type;
        plain.width = 5;
        plain.height = 3;
        plain.pixelPattern = mixed;
        cases.push_back(plain);

        WriterCase wide = plain;  // 300-pixel rows: long transparent and opaque runs
        wide.width = fuzzing::wideRows + 3 * static_cast<std::uint32_t>(type);
        wide.height = 2;
        wide.stridePadding = 3;
        wide.pixelPattern = Bytes(4 * 256, 0);
        for (std::size_t i = 256 * 4 / 2; i < wide.pixelPattern.size(); i += 4)
            wide.pixelPattern[i + 3] = static_cast<std::uint8_t>(i);
        cases.push_back(wide);

        WriterCase dithered = plain;
        dithered.dithering = true;
        dithered.quantization = type % 2 == 1;
        dithered.hasMask = true;
        dithered.maskPattern = {0, 255, 9};
        dithered.maskPadding = 2;
        cases.push_back(dithered);

        WriterCase indexed = plain;
        indexed.indexed = true;
        indexed.palette = palette;
        indexed.paletteDepth = 16;
        indexed.pixelPattern = {0, 1, 2, 3, 3, 2};
        cases.push_back(indexed);

        WriterCase masked = indexed;
        masked.hasMask = true;
        masked.maskPattern = {4, 0, 255};
        masked.paletteDepth = 32;
        masked.quantization = true;
        cases.push_back(masked);
    }
    WriterCase badType;
    badType.type = 2;
    badType.width = 1;
    badType.height = 1;
    badType.pixelPattern = {1, 2, 3, 255};
    cases.push_back(badType);
    WriterCase badDepth = badType;
    badDepth.type = 1;
    badDepth.paletteDepth = 24;
    cases.push_back(badDepth);
    WriterCase manyColors = badType;  // 400 colours for the exact picker
    manyColors.type = 9;
    manyColors.width = 20;
    manyColors.height = 20;
    manyColors.pixelPattern.clear();
    for (int i = 0; i < 400; ++i)
        manyColors.pixelPattern.insert(manyColors.pixelPattern.end(),
                                       {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 2), 9, 255});
    cases.push_back(manyColors);
    return cases;
}

// Files the writer makes from those cases it accepts: real output of every
// store type for the reader.
std::vector<Bytes> writtenFiles(const std::vector<fuzzing::WriterCase>& cases) {
    vtest::TempDir dir;
    const std::string path = dir.file("seed.rle");
    std::vector<Bytes> files;
    for (const fuzzing::WriterCase& c : cases) {
        const auto image = fuzzing::makeImage(c);
        try {
            RLE::Writer(*image, path, c.type, c.dithering, c.quantization, c.paletteDepth).write();
        } catch (const std::exception&) {
            continue;  // the refused cases are seeds for the writer only
        }
        files.push_back(vtest::readFile(path));
    }
    return files;
}

// Octree inputs: a flags byte (bit 0: mask component), then records of a
// repeat byte and a, r, g, b (see OctreeFuzzer.cpp).
struct Sample {
    std::uint8_t repeat, a, r, g, b;
};

Bytes octreeInput(bool hasMask, const std::vector<Sample>& samples) {
    Bytes out{static_cast<std::uint8_t>(hasMask)};
    for (const Sample& s : samples) out.insert(out.end(), {s.repeat, s.a, s.r, s.g, s.b});
    return out;
}

// Distinct colours spread over the whole space: enough cells to make the
// octree prune.
std::vector<Sample> spread(std::size_t count, bool withMask) {
    std::vector<Sample> samples;
    for (std::size_t i = 0; i < count; ++i) {
        const auto v = static_cast<std::uint32_t>(i * 2654435761u);
        samples.push_back({static_cast<std::uint8_t>(v % 3), static_cast<std::uint8_t>(withMask ? v >> 24 : 0),
                           static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                           static_cast<std::uint8_t>(v >> 16)});
    }
    return samples;
}

std::vector<Bytes> octreeSeeds() {
    const Sample common{130, 0, 200, 100, 50};  // added 96 times
    const Sample rare{2, 0, 10, 10, 10};
    return {
        octreeInput(false, {}),
        octreeInput(true, {}),
        octreeInput(false, {common, rare}),
        octreeInput(false, {rare, common}),
        octreeInput(false, {{0, 0, 255, 255, 255}, {0, 0, 0, 0, 0}, {0, 0, 8, 8, 8}, {0, 0, 15, 15, 15}}),
        octreeInput(true, {{0, 255, 255, 0, 0}, {0, 7, 255, 0, 0}, {0, 1, 0, 0, 255}, {200, 128, 9, 9, 9}}),
        octreeInput(false, spread(1200, false)),
        octreeInput(true, spread(1200, true)),
    };
}

// An image for the palette builder harness: flags, width - 1, then
// (opacity, red, green, blue, team) for each pixel of count pixels made by pixel(i).
template <class Pixel>
Bytes paletteImage(std::uint8_t flags, std::uint8_t width, std::size_t count, Pixel pixel) {
    Bytes out{flags, static_cast<std::uint8_t>(width - 1)};
    for (std::size_t i = 0; i < count; ++i) {
        const std::array<std::uint8_t, 5> p = pixel(static_cast<std::uint32_t>(i));
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

std::vector<Bytes> paletteBuilderSeeds() {
    using P = std::array<std::uint8_t, 5>;
    const auto few = [](std::uint32_t i) { return P{255, static_cast<std::uint8_t>(i % 4 * 60), 30, 90, 0}; };
    const auto many = [](std::uint32_t i) {
        const std::uint32_t v = i * 2654435761u;
        return P{static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 255 - i % 5), static_cast<std::uint8_t>(v),
                 static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                 static_cast<std::uint8_t>(i % 3 == 0 ? 95 + 32 * (i % 4) : 0)};
    };
    const auto teams = [](std::uint32_t i) {
        return P{200, static_cast<std::uint8_t>(i * 5), static_cast<std::uint8_t>(i * 3), 40,
                 static_cast<std::uint8_t>(i % 90)};  // 89 team values: some are merged
    };
    return {paletteImage(0, 8, 64, few),      paletteImage(1, 32, 1024, many), paletteImage(5, 32, 1024, many),
            paletteImage(3, 32, 1024, many),  paletteImage(7, 16, 512, many),  paletteImage(1, 30, 900, teams),
            paletteImage(5, 30, 900, teams)};
}

// The C interface's seeds: files the reader takes, each behind the choices
// CApiFuzzer.cpp reads first (layout, stride, mask stride, pixel limit, rows),
// as a careful and as careless callers pass them.
std::vector<Bytes> capiSeeds(const std::vector<Bytes>& files) {
    constexpr std::uint32_t withMask = 0x8000, rowStride = 3 | 2 << 3, padded = 3 | 6 << 3;
    const std::uint32_t choices[][5] = {
        {1, rowStride, withMask | rowStride, 0, 0x0101},  // RGBA, packed rows and a mask
        {2, padded, padded, 0, 7},                        // palette index and opacity, padded rows
        {0, 0, withMask, 100, 3},                         // BGRA, a stride near SIZE_MAX, a small limit
        {0xFFFFFFFF, 1, 2, 0, 0},                         // a layout that is none, strides beyond reach
    };
    std::vector<Bytes> seeds;
    for (const Bytes& file : files) {
        for (const auto& choice : choices) {
            Bytes seed;
            for (const std::uint32_t value : choice)
                for (int i = 0; i < 4; ++i) seed.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
            seed.insert(seed.end(), file.begin(), file.end());
            seeds.push_back(std::move(seed));
        }
    }
    return seeds;
}

void writeAll(const std::filesystem::path& folder, const std::string& prefix, const std::vector<Bytes>& seeds) {
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < seeds.size(); ++i)
        vtest::writeFile(folder / (prefix + std::to_string(i)), seeds[i]);
}

}  // namespace

// Seeds that do not read defeat their purpose; this throws for any of them.
void checkReadable(const std::vector<Bytes>& seeds) {
    for (const Bytes& seed : seeds) RLE::Reader("seed").read(seed);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path root = argv[1];
    const std::vector<Bytes> built = readerSeeds();
    checkReadable(built);
    writeAll(root / "reader", "built-", built);
    writeAll(root / "capi", "built-", capiSeeds(built));
    const std::vector<fuzzing::WriterCase> cases = writerCases();
    std::vector<Bytes> writerInputs;
    for (const fuzzing::WriterCase& c : cases) {
        writerInputs.push_back(fuzzing::encodeCase(c));
        if (fuzzing::encodeCase(fuzzing::decodeCase(writerInputs.back())) != writerInputs.back()) {
            std::fprintf(stderr, "make_seeds: writer case %zu does not survive its encoding\n", writerInputs.size() - 1);
            return 1;
        }
    }
    writeAll(root / "writer", "case-", writerInputs);
    const std::vector<Bytes> written = writtenFiles(cases);
    checkReadable(written);
    writeAll(root / "reader", "written-", written);
    writeAll(root / "octree", "colors-", octreeSeeds());
    writeAll(root / "palette_builder", "image-", paletteBuilderSeeds());
    return 0;
}
