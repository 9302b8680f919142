// Encoding from a view of caller memory: every layout gives the bytes that the
// same pixels give as an image record, whatever the strides, and the writer
// refuses a view whose planes it could not read safely.

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "WriterTestSupport.h"
#include "image/ImageView.h"
#include "image/Error.h"
#include "rle/Writer.h"

namespace {

using RLE::Color;
using RLE::ImageView;
using RLE::ViewFormat;
using namespace wtest;

// Builds one synthetic image of 37 by 6 pixels in several memory layouts and checks that the
// writer makes the same bytes of it as of an ordinary image record. palette(), indexAt() and
// maskAt() supply the pixel values for both sides: expanded() turns them into a record, and
// makeView() lays them out through fillRows() in padded rows. encode() runs the view through the
// writer in memory. The refusal tests take a valid view, spoil it and expect an error. A view only
// points into its Planes, so these must live until encoding is done.
constexpr std::uint32_t width = 37;
constexpr std::uint32_t height = 6;

// A small palette: opaque, half-transparent and invisible entries.
std::vector<Color> palette() {
    std::vector<Color> p;
    // The loop below reads ten values. Entry 2 must stay at opacity 0, because indexAt() uses
    // index 2 for its invisible runs.
    const std::uint8_t opacities[] = {255, 255, 0, 200, 100, 255, 10, 255, 131, 255};
    // The casts wrap into a byte: for i = 7, 40 * 7 + 3 = 283 becomes 27. The ten entries still
    // differ from each other.
    for (std::uint32_t i = 0; i < 10; ++i)
        p.push_back(Color(opacities[i], static_cast<std::uint8_t>(40 * i + 3), static_cast<std::uint8_t>(250 - 21 * i),
                          static_cast<std::uint8_t>(i * i * 2)));
    return p;
}

// Each pixel's index: runs of transparent pixels and of colours.
std::uint8_t indexAt(std::uint32_t x, std::uint32_t y) {
    if ((x + y) % 11 < 3) return 2;  // invisible
    // The modulo keeps the index inside the ten palette entries. At (3, 0) the sum 3 is just past
    // the invisible band, and 3 / 3 + 0 gives index 1.
    return static_cast<std::uint8_t>((x / 3 + y * 7) % 10);
}

// Evaluated left to right, so the values are 0, 60, 120 and 180: at (2, 1), 11 % 4 = 3 gives 180.
// Adjacent pixels differ, so a mask read one column or row off shows up.
std::uint8_t maskAt(std::uint32_t x, std::uint32_t y) { return static_cast<std::uint8_t>((x * 5 + y) % 4 * 60); }

// The pixels as BGRA colours with opacity.
Pixels expanded(bool withMask) {
    Pixels p{width, height, {}, {}};
    const std::vector<Color> entries = palette();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            p.colors.push_back(entries[indexAt(x, y)]);
            if (withMask) p.mask.push_back(maskAt(x, y));
        }
    return p;
}

// Memory for one view, rows padded with bytes that must not be read.
struct Planes {
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> mask;
    std::vector<std::uint8_t> opacity;
    std::vector<Color> palette;
    // Points into the vectors above. They must not be resized while it is in use, and a copied
    // Planes would still point at the source's memory.
    ImageView view;
};

// Rows of rowBytes at a stride of rowBytes + 5; bottomUp stores the top row
// last and walks up with a negative stride.
template <class Fill>
const std::uint8_t* fillRows(std::vector<std::uint8_t>& plane, std::size_t rowBytes, bool bottomUp,
                             std::ptrdiff_t& stride, Fill fill) {
    const std::size_t padded = rowBytes + 5;
    // An index of 0xA5 lies outside the palette and differs from the real data, so reading padding
    // as pixels would spoil the comparison.
    plane.assign(padded * height, 0xA5);
    for (std::uint32_t y = 0; y < height; ++y) {
        // y counts rows from the top of the image, row counts them in memory: bottom-up, y = 0
        // lands in row 5.
        const std::size_t row = bottomUp ? height - 1 - y : y;
        for (std::uint32_t x = 0; x < width; ++x) fill(plane.data() + row * padded, x, y);
    }
    stride = bottomUp ? -static_cast<std::ptrdiff_t>(padded) : static_cast<std::ptrdiff_t>(padded);
    // This is the image's top row in both cases. For BGRA a padded row has 148 + 5 = 153 bytes, so
    // bottom-up starts at offset 765 and five steps of -153 lead back to 0.
    return plane.data() + (bottomUp ? (height - 1) * padded : 0);
}

// Fills planes with the shared image in the given layout and points the view at it. Fields of a
// plane that is not asked for are left alone, so planes should be freshly made.
void makeView(Planes& planes, ViewFormat format, bool withMask, bool opacityPlane, bool bottomUp) {
    const std::vector<Color> entries = palette();
    ImageView& view = planes.view;
    view.width = width;
    view.height = height;
    // Set before pixelSize() and indexed() are called on the view below.
    view.format = format;
    view.pixels = fillRows(planes.pixels, std::size_t{width} * view.pixelSize(), bottomUp, view.stride,
                           [&](std::uint8_t* row, std::uint32_t x, std::uint32_t y) {
                               const std::uint8_t i = indexAt(x, y);
                               const Color c = entries[i];
                               switch (format) {
                               // Copies the Color as it lies in memory, so this case relies on its
                               // bytes being in Bgra8 order.
                               case ViewFormat::Bgra8: std::memcpy(row + x * 4, &c, 4); break;
                               case ViewFormat::Rgba8:
                                   row[x * 4] = c.red, row[x * 4 + 1] = c.green, row[x * 4 + 2] = c.blue,
                                   row[x * 4 + 3] = c.alpha;
                                   break;
                               case ViewFormat::Indexed8: row[x] = i; break;
                               // The opacity comes from entries, a copy separate from
                               // planes.palette, whose alpha is overwritten further down.
                               case ViewFormat::IndexedAlpha8: row[x * 2] = i, row[x * 2 + 1] = c.alpha; break;
                               }
                           });
    if (withMask)
        view.mask = fillRows(planes.mask, width, bottomUp, view.maskStride,
                             [](std::uint8_t* row, std::uint32_t x, std::uint32_t y) { row[x] = maskAt(x, y); });
    if (view.indexed()) {
        // The 77 written below is none of the opacities in palette(). If the writer used it, even
        // the invisible entry 2 would appear in the output.
        planes.palette = entries;
        // The opacity comes from elsewhere: the palette's must not count.
        if (format == ViewFormat::IndexedAlpha8 || opacityPlane)
            for (Color& c : planes.palette) c.alpha = 77;
        view.palette = planes.palette.data();
        view.paletteSize = static_cast<std::uint32_t>(planes.palette.size());
    }
    if (opacityPlane)
        view.opacity = fillRows(planes.opacity, width, bottomUp, view.opacityStride,
                                [&](std::uint8_t* row, std::uint32_t x, std::uint32_t y) {
                                    row[x] = entries[indexAt(x, y)].alpha;
                                });
}

struct ViewCase {
    const char* name;
    ViewFormat format;
    bool opacityPlane;
    bool bottomUp;
};

// gtest finds this overload through the argument's namespace and prints the name instead of the
// struct's raw bytes.
void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.name; }

struct Encoding {
    int type;
    bool dither;
    RLE::PaletteMode palette;
};

class ViewEncoding : public ::testing::TestWithParam<std::tuple<ViewCase, Encoding, bool>> {};

// The name is only a label, since the result stays in memory; it comes back as the prefix of error
// messages, which the refusal test checks.
Bytes encode(const ImageView& view, const Encoding& e) {
    RLE::WriteOptions options;
    options.type = e.type;
    options.dither = e.dither;
    options.palette = e.palette;
    return RLE::Writer(view, "view.rle", options).writeToMemory();
}

// Every layout encodes like the record of its pixels as BGRA colours.
TEST_P(ViewEncoding, EqualsTheRecordOfTheSamePixels) {
    const auto& [c, e, withMask] = GetParam();
    Planes planes;
    makeView(planes, c.format, withMask, c.opacityPlane, c.bottomUp);
    // The record side takes a quantize flag, so Octree maps to true and Exact to false. Both sides
    // need equal settings for their bytes to be comparable.
    const Bytes expected = writeBytes(expanded(withMask), {.type = e.type, .dither = e.dither,
                                                           .quantize = e.palette == RLE::PaletteMode::Octree});
    EXPECT_EQ(encode(planes.view, e), expected);
}

// gtest needs unique names of letters, digits and underscores. Type 9 occurs three times and is
// told apart by its suffixes: _type9, _type9_dither and _type9_dither_octree, each with or without
// _mask.
std::string caseName(const ::testing::TestParamInfo<ViewEncoding::ParamType>& info) {
    const ViewCase& c = std::get<0>(info.param);
    const Encoding& e = std::get<1>(info.param);
    return std::string(c.name) + "_type" + std::to_string(e.type) + (e.dither ? "_dither" : "") +
           (e.palette == RLE::PaletteMode::Octree ? "_octree" : "") + (std::get<2>(info.param) ? "_mask" : "");
}

// Seven layouts, nine encodings and two mask settings make 126 tests. Indexed pixels with opacity
// taken from the palette are left to the next test, which compares them with an indexed record.
INSTANTIATE_TEST_SUITE_P(
    Layouts, ViewEncoding,
    ::testing::Combine(::testing::Values(ViewCase{"bgra", ViewFormat::Bgra8, false, false},
                                         ViewCase{"bgra_bottom_up", ViewFormat::Bgra8, false, true},
                                         ViewCase{"rgba", ViewFormat::Rgba8, false, false},
                                         ViewCase{"rgba_bottom_up", ViewFormat::Rgba8, false, true},
                                         ViewCase{"indexed_with_opacity_plane", ViewFormat::Indexed8, true, false},
                                         ViewCase{"index_and_opacity", ViewFormat::IndexedAlpha8, false, false},
                                         ViewCase{"index_and_opacity_bottom_up", ViewFormat::IndexedAlpha8, false,
                                                  true}),
                       ::testing::Values(Encoding{1, false, RLE::PaletteMode::Exact},
                                         Encoding{1, true, RLE::PaletteMode::Octree},
                                         Encoding{3, true, RLE::PaletteMode::Exact},
                                         Encoding{6, false, RLE::PaletteMode::Exact},
                                         Encoding{7, true, RLE::PaletteMode::Exact},
                                         Encoding{8, false, RLE::PaletteMode::Exact},
                                         Encoding{9, false, RLE::PaletteMode::Exact},
                                         Encoding{9, true, RLE::PaletteMode::Exact},
                                         Encoding{9, true, RLE::PaletteMode::Octree}),
                       ::testing::Bool()),
    caseName);

// An Indexed8 record and an Indexed8 view of the same bytes: the palette
// entries are sampled, not the pixels, when there is no mask.
TEST(ViewEncodingIndexed, EqualsTheIndexedRecord) {
    for (const bool withMask : {false, true})
        for (const Encoding& e : {Encoding{1, false, RLE::PaletteMode::Exact}, Encoding{9, true, RLE::PaletteMode::Octree},
                                  Encoding{8, true, RLE::PaletteMode::Exact}}) {
            Planes planes;
            makeView(planes, ViewFormat::Indexed8, withMask, false, false);
            const ImageView& v = planes.view;
            // The record takes ownership of its arrays, so it gets copies while the view goes on
            // reading planes. The padding is copied too, which lets both use the same stride of 37
            // + 5 = 42.
            RLE::auto_array<unsigned char> data(new unsigned char[planes.pixels.size()]);
            std::memcpy(data.get(), planes.pixels.data(), planes.pixels.size());
            RLE::auto_array<Color> colors(new Color[planes.palette.size()]);
            std::copy(planes.palette.begin(), planes.palette.end(), colors.get());
            RLE::auto_array<unsigned char> mask(withMask ? new unsigned char[planes.mask.size()] : nullptr);
            if (withMask) std::memcpy(mask.get(), planes.mask.data(), planes.mask.size());
            const RLE::Bitmap record(width, height, RLE::PixelFormat::Indexed8Bpp, std::move(data),
                                     static_cast<std::int32_t>(v.stride), std::move(colors),
                                     static_cast<std::uint16_t>(planes.palette.size()), std::move(mask),
                                     static_cast<std::int32_t>(v.maskStride), "");
            EXPECT_EQ(encode(v, e),
                      writeBytes(record, {.type = e.type, .dither = e.dither,
                                          .quantize = e.palette == RLE::PaletteMode::Octree}))
                << "type " << e.type << (withMask ? " with mask" : "");
        }
}

struct RefusalCase {
    const char* name;
    // A plain function pointer, so the lambdas given for it must not capture anything.
    void (*spoil)(ImageView&);
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class ViewRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(ViewRefusal, IsAnInvalidArgumentBeforeAnythingIsRead) {
    Planes planes;
    // Starts with mask, opacity plane and palette all present, so that the spoiled field is the
    // one thing wrong with the view.
    makeView(planes, ViewFormat::Indexed8, true, true, false);
    GetParam().spoil(planes.view);
    try {
        encode(planes.view, {9, false, RLE::PaletteMode::Exact});
        FAIL() << "the view was encoded";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::InvalidArgument);
        EXPECT_EQ(std::string(e.what()), std::string("view.rle: ") + GetParam().message);
    }
}

// A negative stride is judged by its size: -37 + 1 = -36 steps 36 bytes, one less than a row. The
// other short strides, 3 and 0, are below 37 as well.
INSTANTIATE_TEST_SUITE_P(
    Views, ViewRefusal,
    ::testing::Values(
        RefusalCase{"no_pixels", [](ImageView& v) { v.pixels = nullptr; }, "Missing pixel data."},
        RefusalCase{"short_stride", [](ImageView& v) { v.stride = -static_cast<std::ptrdiff_t>(width) + 1; },
                    "Row stride shorter than a row."},
        RefusalCase{"short_mask_stride", [](ImageView& v) { v.maskStride = 3; }, "Mask stride shorter than a row."},
        RefusalCase{"short_opacity_stride", [](ImageView& v) { v.opacityStride = 0; },
                    "Opacity stride shorter than a row."},
        RefusalCase{"no_palette", [](ImageView& v) { v.palette = nullptr; }, "Missing palette."},
        RefusalCase{"opacity_plane_beside_bgra",
                    [](ImageView& v) {
                        v.format = ViewFormat::Bgra8;
                        // Without this the stride of 42 would be too short for a BGRA row of 148
                        // bytes, and the stride message would come instead of the one expected
                        // here.
                        v.stride = 4 * width;
                    },
                    "An opacity plane needs indexed pixels."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
