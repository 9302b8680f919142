// An indexed image written with its own palette order: file entry i is image
// entry i with a team-colour byte from the mask, every pixel keeps its index;
// and a quantizer of the caller's own building the palette.

#include <gtest/gtest.h>

#include <string>

#include "WriterTestSupport.h"
#include "image/ImageView.h"
#include "quantize/ColorPicker.h"
#include "image/Error.h"
#include "rle/Writer.h"

namespace {

using RLE::Color;
using RLE::ImageView;
using RLE::PaletteMode;
using RLE::ViewFormat;
using namespace wtest;

// Writes one-row indexed images in the kept palette mode and takes the resulting bytes apart to
// check palette entries, team bytes and pixel indices. oneRowSprite() wraps index and mask bytes
// in a view that uses these shared entries, and encodeKept() encodes it in memory. The entries are
// chosen for the edge cases: 2 repeats the colour of 0, 3 is half-transparent and 4 is invisible.
// The last test replaces the writer's quantizer with one made by a callback, and then with a
// callback that returns none.
const std::vector<Color> entries = {argb(0xFF102030), argb(0xFF405060), argb(0xFF102030), argb(0x80A0B0C0),
                                    argb(0x00FFFFFF)};

struct Sprite {
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> mask;
    // Points into the two vectors above. Moving a Sprite keeps their memory and so the pointers; a
    // copy would still point at the source's.
    ImageView view;
};

Sprite oneRowSprite(std::vector<std::uint8_t> indices, std::vector<std::uint8_t> mask = {}) {
    // The parameters are moved from here, so the code below reads only the vectors in s.
    Sprite s{std::move(indices), std::move(mask), {}};
    s.view.width = static_cast<std::uint32_t>(s.indices.size());
    s.view.height = 1;
    s.view.format = ViewFormat::Indexed8;
    s.view.pixels = s.indices.data();
    s.view.stride = static_cast<std::ptrdiff_t>(s.indices.size());
    // An empty mask leaves the view without one, rather than with a pointer to nothing.
    if (!s.mask.empty()) {
        s.view.mask = s.mask.data();
        s.view.maskStride = static_cast<std::ptrdiff_t>(s.mask.size());
    }
    s.view.palette = entries.data();
    s.view.paletteSize = static_cast<std::uint32_t>(entries.size());
    return s;
}

Bytes encodeKept(const ImageView& view, int type, bool dither = false, int depth = 32) {
    RLE::WriteOptions options;
    options.type = type;
    options.dither = dither;
    options.palette = PaletteMode::Kept;
    options.paletteDepth = depth;
    return RLE::Writer(view, "kept.rle", options).writeToMemory();
}

// The fourth byte of a 32-bit file entry holds the team value, not the colour's alpha.
Bytes entryBytes(Color c, std::uint8_t team) { return {c.blue, c.green, c.red, team}; }

TEST(KeptPalette, KeepsEveryEntryAndEveryIndex) {
    // Index 2 repeats the colour of index 0 and stays index 2; 1 is unused.
    const Sprite s = oneRowSprite({3, 0, 2, 4, 2}, {7, 9, 5, 1, 5});
    const Bytes file = encodeKept(s.view, 9);
    // The mask values follow the pixels: entry 0 gets 9, entry 2 gets 5 and entry 3 gets 7. Entry
    // 1 is unused and stays 0, and so does entry 4, whose pixel has mask value 1 but is invisible.
    const Bytes expected = cat({entryBytes(entries[0], 9), entryBytes(entries[1], 0), entryBytes(entries[2], 5),
                                entryBytes(entries[3], 7), entryBytes(entries[4], 0)});
    const Bytes written = paletteEntries(file);
    ASSERT_EQ(written.size(), 256u * 4);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 20), expected);
    // Index 3 has opacity 0x80: its run is flagged with the opacity byte.
    EXPECT_EQ(rowBytes(file, 0), Bytes({0, 0x81, 16, 3, 0, 2, 0, 2, 1, 1, 2}));
}

struct TeamCase {
    const char* name;
    std::vector<std::uint8_t> indices;
    std::vector<std::uint8_t> mask;
    std::uint8_t team;  // of entry 1
};

void PrintTo(const TeamCase& c, std::ostream* os) { *os << c.name; }

class KeptPaletteTeam : public ::testing::TestWithParam<TeamCase> {};

TEST_P(KeptPaletteTeam, IsTheMaskValueOfMostVisiblePixels) {
    const TeamCase& c = GetParam();
    const Sprite s = oneRowSprite(c.indices, c.mask);
    // Entry 1 takes bytes 4 to 7, and its team value is the last of them.
    EXPECT_EQ(paletteEntries(encodeKept(s.view, 1)).at(7), c.team);
}

// In the majority case 10 wins by three pixels to two although 20 comes first. In the tie, 20 and
// 30 have two pixels each, and the 99 belongs to entry 0 and has no say.
INSTANTIATE_TEST_SUITE_P(
    Conflicts, KeptPaletteTeam,
    ::testing::Values(TeamCase{"one_value", {1, 1}, {40, 40}, 40},
                      TeamCase{"majority", {1, 1, 1, 1, 1}, {20, 10, 20, 10, 10}, 10},
                      TeamCase{"tie_takes_the_smaller", {1, 1, 0, 1, 1}, {30, 20, 99, 20, 30}, 20},
                      // Entry 4 is invisible: its pixels' mask values do not count.
                      TeamCase{"invisible_pixels_ignored", {4, 4, 4, 1}, {60, 60, 60, 50}, 50},
                      TeamCase{"unused", {0, 0}, {60, 60}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(KeptPalette, SixteenBitEntriesInPaletteOrder) {
    const Sprite s = oneRowSprite({1, 0});
    const Bytes file = encodeKept(s.view, 9, false, 16);
    const Bytes written = paletteEntries(file);
    // Three entries of two bytes each. Entry 2 is written again although it equals entry 0.
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 6),
              cat({colorBytes(entries[0]), colorBytes(entries[1]), colorBytes(entries[2])}));
    EXPECT_EQ(rowBytes(file, 0), Bytes({0, 2, 1, 0}));
}

// Colours are the entries' own, so only opacity is spread: indices never change.
TEST(KeptPalette, DitheringKeepsTheIndices) {
    std::vector<std::uint8_t> indices;
    // The row starts 3, 1, 1, 3, 2. Entry 3 supplies the partial opacity that dithering works on,
    // and the invisible entry 4 is left out so that all 40 indices should come back.
    for (int i = 0; i < 40; ++i) indices.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 3 : i % 4 == 0 ? 2 : 1));
    const Sprite s = oneRowSprite(indices);
    const Bytes row = rowBytes(encodeKept(s.view, 9, true), 0);
    Bytes written;  // the index bytes of the row, in order
    for (std::size_t at = 0; at < row.size();) {
        at += 1;  // transparent count
        // A row may end with a transparent count that no pixel run follows.
        if (at >= row.size()) break;
        const std::uint8_t count = row[at++];
        // The low seven bits count the pixels; the top bit says that an opacity byte stands before
        // each index. So 0x81, 16, 3 is one pixel of index 3 with opacity 16.
        for (int n = 0; n < (count & 0x7F); ++n) {
            if (count & 0x80) ++at;  // opacity byte
            written.push_back(row[at++]);
        }
    }
    EXPECT_EQ(written, indices);
}

TEST(KeptPalette, NeedsAnIndexedImageOnlyForPalettedTypes) {
    const std::vector<Color> pixels = {argb(0xFF102030)};
    ImageView view;
    view.width = 1;
    view.height = 1;
    view.pixels = reinterpret_cast<const std::uint8_t*>(pixels.data());
    view.stride = 4;
    // Type 3 stores no palette, so the kept mode has no effect: 20 bytes of header, 4 of row
    // offset and 4 of row data.
    EXPECT_EQ(encodeKept(view, 3).size(), 28u);
    try {
        encodeKept(view, 9);
        FAIL() << "a BGRA image was written with a kept palette";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::InvalidArgument);
        EXPECT_EQ(std::string(e.what()), "kept.rle: Only an indexed image has a palette order to keep.");
    }
}

TEST(OwnQuantizer, BuildsThePaletteItIsMadeFor) {
    const Pixels pixels = oneRow({argb(0xFF102030), argb(0), argb(0xFF405060), argb(0x40102030)}, {1, 2, 3, 1});
    const auto image = makeBitmap(pixels);
    bool madeWithMask = false;
    RLE::WriteOptions options;
    options.type = 9;
    options.quantizer = [&madeWithMask](bool hasMask) {
        // Records what the writer passes in; the image has a mask, so true is expected. The
        // capture is by reference, so the flag must outlive the options.
        madeWithMask = hasMask;
        return std::make_unique<RLE::ColorPicker>();
    };
    // ColorPicker must give the same bytes as the writer's own choice when no quantizer is set.
    EXPECT_EQ(RLE::Writer(RLE::viewOf(*image), "own.rle", options).writeToMemory(), writeBytes(*image, {.type = 9}));
    EXPECT_TRUE(madeWithMask);

    options.quantizer = [](bool) { return std::unique_ptr<RLE::Quantizer>(); };
    try {
        RLE::Writer(RLE::viewOf(*image), "own.rle", options).writeToMemory();
        FAIL() << "written without a quantizer";
    } catch (const RLE::Error& e) {
        EXPECT_EQ(e.kind(), RLE::ErrorKind::InvalidArgument);
        EXPECT_EQ(std::string(e.what()), "own.rle: No quantizer was made.");
    }
}

}  // namespace
