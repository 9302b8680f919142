// Plain PNGs (8-bit RGBA, RGB and palette, not interlaced) are inflated in
// one piece and unfiltered by the tool itself when it encodes them; they must
// give the pixels and the failures that decoding row by row gives.

#include <gtest/gtest.h>

#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Png.h"

namespace {

// One kind of PNG to encode and read in both ways. The name becomes part of the test's name, so it
// must be unique and made of letters and digits.
struct PlainCase {
    const char* name;
    std::uint8_t colourType;  // 2 RGB, 3 palette, 6 RGBA; 0 grey goes the other way
    int filters;              // SPNG_FILTER_CHOICE_*
    bool interlaced;
};

// GoogleTest finds this through the namespace of PlainCase and prints the name in place of the
// struct's raw bytes.
void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.name; }

void check(int err) {
    if (err != 0) throw std::runtime_error(spng_strerror(err));
}

// Samples per pixel, which at 8 bits are also bytes per pixel; palette and grey pictures have one.
std::uint32_t channelsOf(std::uint8_t colourType) { return colourType == 6 ? 4 : colourType == 2 ? 3 : 1; }

// 37 x 23 pixels of a gradient with some noise, so that every filter has
// work to do, encoded with the given filters.
std::vector<std::uint8_t> encoded(const PlainCase& c) {
    constexpr std::uint32_t width = 37, height = 23;
    std::vector<std::uint8_t> rows;
    std::uint32_t seed = 7;
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width * channelsOf(c.colourType); ++x) {
            // The fixed start and unsigned wrap-around give the same noise on each run. It is
            // taken from the upper bits, because the low bits of such a generator repeat after a
            // few steps.
            seed = seed * 1103515245u + 12345u;
            // Here x counts samples, not pixels. Palette indices wrap at 16 to stay within the 16
            // entries set below; the other kinds keep the low 8 bits of gradient plus a noise of 0
            // to 8.
            rows.push_back(static_cast<std::uint8_t>(c.colourType == 3 ? (x + y) % 16 : x * 3 + y * 5 + (seed >> 16) % 9));
        }
    std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
    check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
    // Must come before encoding, as the filters are applied while the rows are compressed.
    check(spng_set_option(ctx.get(), SPNG_FILTER_CHOICE, c.filters));
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = c.colourType;
    header.interlace_method = c.interlaced ? 1 : 0;
    check(spng_set_ihdr(ctx.get(), &header));
    if (c.colourType == 3) {
        spng_plte plte{};
        plte.n_entries = 16;
        for (std::uint32_t i = 0; i < 16; ++i)
            plte.entries[i] = {static_cast<std::uint8_t>(i * 16), 40, static_cast<std::uint8_t>(255 - i), 0};
        check(spng_set_plte(ctx.get(), &plte));
    }
    check(spng_encode_image(ctx.get(), rows.data(), rows.size(), SPNG_FMT_RAW, SPNG_ENCODE_FINALIZE));
    std::size_t size = 0;
    int err = 0;
    std::unique_ptr<void, decltype(&std::free)> buffer(spng_get_png_buffer(ctx.get(), &size, &err), &std::free);
    check(err);
    const auto* bytes = static_cast<const std::uint8_t*>(buffer.get());
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

// Reading text makes the tool decode row by row; encoding reads none.
cli::PngImage rowByRow(const std::vector<std::uint8_t>& png) { return cli::readPngImage(png, {0, true}); }
// Differs from rowByRow in the one flag alone, so a difference between their results comes from
// the way of decoding.
cli::PngImage asEncodingReadsIt(const std::vector<std::uint8_t>& png) { return cli::readPngImage(png, {0, false}); }

// Gives the failure as text so that two ways of reading can be compared by message. A read that
// succeeds gives "no failure", which callers must rule out separately.
std::string failureOf(const std::function<cli::PngImage()>& read) {
    try {
        read();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no failure";
}

// Where the image data starts: the first IDAT chunk's payload.
std::size_t imageDataAt(const std::vector<std::uint8_t>& png) {
    // Chunks start after the 8-byte signature, and the condition keeps the length and type fields
    // within the file.
    for (std::size_t at = 8; at + 8 <= png.size();) {
        const std::size_t length = std::size_t{png[at]} << 24 | std::size_t{png[at + 1]} << 16 |
                                   std::size_t{png[at + 2]} << 8 | png[at + 3];
        if (std::string(png.begin() + static_cast<std::ptrdiff_t>(at + 4), png.begin() + static_cast<std::ptrdiff_t>(at + 8)) == "IDAT")
            return at + 8;
        // Skips the payload and the 12 bytes of length, type and checksum around it. The 13-byte
        // header chunk at 8 thus leads to the next chunk at 33.
        at += length + 12;
    }
    throw std::runtime_error("no IDAT");
}

class PlainPngReading : public testing::TestWithParam<PlainCase> {};

TEST_P(PlainPngReading, GivesThePixelsOfDecodingRowByRow) {
    const std::vector<std::uint8_t> png = encoded(GetParam());
    // Both pictures come from the same bytes, so no expected pixels need to be spelled out.
    const cli::PngImage expected = rowByRow(png), image = asEncodingReadsIt(png);
    EXPECT_EQ(image.layout, expected.layout);
    EXPECT_EQ(image.width, expected.width);
    EXPECT_EQ(image.height, expected.height);
    EXPECT_EQ(image.palette, expected.palette);
    EXPECT_EQ(image.pixels, expected.pixels);
}

TEST_P(PlainPngReading, FailsAsDecodingRowByRowDoes) {
    const std::vector<std::uint8_t> png = encoded(GetParam());
    std::vector<std::uint8_t> flipped = png;
    // Offset 5 lies past the two-byte zlib header, so the damage falls in the compressed data, and
    // the chunk lengths stay intact.
    flipped[imageDataAt(png) + 5] ^= 0x10;  // the chunk's checksum no longer holds
    EXPECT_EQ(failureOf([&] { return asEncodingReadsIt(flipped); }), failureOf([&] { return rowByRow(flipped); }));
    // Without this, two reads that both succeed would compare equal above and the test would pass
    // without any failure.
    EXPECT_NE(failureOf([&] { return rowByRow(flipped); }), "no failure");
    // Keeps what precedes the image data and 20 bytes from there, so the file breaks off early
    // instead of holding wrong bytes.
    const std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(imageDataAt(png) + 20));
    EXPECT_EQ(failureOf([&] { return asEncodingReadsIt(cut); }), failureOf([&] { return rowByRow(cut); }));
    EXPECT_NE(failureOf([&] { return rowByRow(cut); }), "no failure");
}

// Each kind runs through both tests. The grey and interlaced ones are not plain PNGs; they check
// that files outside the one-piece path also read the same with and without text.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PlainPngReading,
    testing::Values(PlainCase{"RgbaAllFilters", 6, SPNG_FILTER_CHOICE_ALL, false},
                    PlainCase{"RgbaNone", 6, SPNG_FILTER_CHOICE_NONE, false},
                    PlainCase{"RgbaSub", 6, SPNG_FILTER_CHOICE_SUB, false},
                    PlainCase{"RgbaUp", 6, SPNG_FILTER_CHOICE_UP, false},
                    PlainCase{"RgbaAverage", 6, SPNG_FILTER_CHOICE_AVG, false},
                    PlainCase{"RgbaPaeth", 6, SPNG_FILTER_CHOICE_PAETH, false},
                    PlainCase{"RgbPaeth", 2, SPNG_FILTER_CHOICE_PAETH, false},
                    PlainCase{"RgbAverage", 2, SPNG_FILTER_CHOICE_AVG, false},
                    PlainCase{"RgbAllFilters", 2, SPNG_FILTER_CHOICE_ALL, false},
                    PlainCase{"PaletteSub", 3, SPNG_FILTER_CHOICE_SUB, false},
                    PlainCase{"PalettePaeth", 3, SPNG_FILTER_CHOICE_PAETH, false},
                    PlainCase{"GreyAllFilters", 0, SPNG_FILTER_CHOICE_ALL, false},
                    PlainCase{"RgbaInterlaced", 6, SPNG_FILTER_CHOICE_ALL, true}),
    [](const testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

}  // namespace
