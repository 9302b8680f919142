// The choices every door shares: which palette an encoding gets, and what a
// store type drops.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "image/ImageView.h"
#include "policy/Encoding.h"
#include "policy/SharedPalette.h"
#include "policy/StoreTypes.h"
#include "image/Error.h"
#include "rle/Reader.h"

namespace {

using Policy::Loss;
using Policy::PaletteUsed;
using Policy::Quantize;

// Four pixels of an indexed picture whose palette is blue, red: red first.
struct TwoColours {
    std::array<std::uint8_t, 4> indices{1, 1, 0, 1};
    std::array<std::uint8_t, 4> mask{9, 9, 0, 9};
    std::array<RLE::Color, 2> palette{RLE::Color(0xff0000ff), RLE::Color(0xffff0000)};

    RLE::ImageView view(bool withMask) const {
        RLE::ImageView v;
        v.width = 4;
        v.height = 1;
        v.format = RLE::ViewFormat::Indexed8;
        v.pixels = indices.data();
        v.stride = 4;
        v.palette = palette.data();
        v.paletteSize = 2;
        if (withMask) {
            v.mask = mask.data();
            v.maskStride = 4;
        }
        return v;
    }
};

// The blue, green, red bytes of file palette entry i (32-bit entries).
std::array<std::uint8_t, 3> entryColour(const std::vector<std::uint8_t>& file, std::size_t i) {
    const std::size_t at = 24 + 4 * i;
    return {file.at(at), file.at(at + 1), file.at(at + 2)};
}

// A row of two RGBA pixels.
RLE::ImageView twoPixels(const std::array<std::uint8_t, 8>& rgba) {
    RLE::ImageView view;
    view.width = 2;
    view.height = 1;
    view.format = RLE::ViewFormat::Rgba8;
    view.pixels = rgba.data();
    view.stride = 8;
    return view;
}

TEST(Palette, AnIndexedImageKeepsItsOrderUnlessAQuantizerIsAskedFor) {
    const TwoColours picture;
    struct Case {
        Quantize quantize;
        bool mask;
        bool keep;
        PaletteUsed used;
    };
    for (const Case c : {Case{Quantize::Never, true, true, PaletteUsed::Kept},
                         Case{Quantize::Never, false, true, PaletteUsed::Kept},
                         Case{Quantize::Auto, true, true, PaletteUsed::Kept},
                         Case{Quantize::Never, true, false, PaletteUsed::Exact},
                         Case{Quantize::Auto, true, false, PaletteUsed::Exact},
                         Case{Quantize::Always, true, true, PaletteUsed::Quantized}}) {
        Policy::EncodeOptions options;
        options.storeType = 1;
        options.quantize = c.quantize;
        options.keepPalette = c.keep;
        const Policy::Encoded encoded = Policy::encode(picture.view(c.mask), options, "two.rle");
        EXPECT_EQ(encoded.palette, c.used) << static_cast<int>(c.quantize) << c.mask << c.keep;
        const std::array<std::uint8_t, 3> blue{255, 0, 0};
        if (c.used == PaletteUsed::Kept) {
            EXPECT_EQ(entryColour(encoded.bytes, 0), blue);
        } else if (c.used == PaletteUsed::Exact) {
            EXPECT_NE(entryColour(encoded.bytes, 0), blue);  // in order of appearance red comes first
        }
    }
}

TEST(Palette, ASharedPaletteIsAskedForByGivingIt) {
    const TwoColours picture;
    Policy::SharedPalette shared(32);
    EXPECT_THROW(shared.palette(), RLE::Error);
    shared.add(picture.view(false));
    shared.build();
    Policy::EncodeOptions options;
    options.storeType = 9;
    options.sharedPalette = &shared;
    EXPECT_EQ(Policy::encode(picture.view(false), options, "a.rle").palette, PaletteUsed::Quantized);
    EXPECT_THROW(shared.add(picture.view(false)), RLE::Error);
}

TEST(Losses, TellWhatTheStoreTypeDrops) {
    const TwoColours picture;
    struct Case {
        std::uint32_t storeType;
        std::uint32_t depth;
        bool mask;
        std::vector<Loss> losses;
    };
    for (const Case& c : {Case{9, 32, true, {}}, Case{9, 16, true, {Loss::MaskByDepth}},
                          Case{3, 32, true, {Loss::Mask}}, Case{3, 32, false, {}},
                          Case{6, 32, false, {Loss::Colours}}, Case{7, 32, true, {Loss::Colours, Loss::Mask}},
                          Case{2, 32, true, {}}}) {
        Policy::EncodeOptions options;
        options.storeType = c.storeType;
        options.paletteDepth = c.depth;
        EXPECT_EQ(Policy::losses(picture.view(c.mask), options), c.losses) << c.storeType;
    }
}

TEST(Losses, BlackShadowsLoseNoColour) {
    const std::array<std::uint8_t, 8> rgba{0, 0, 0, 255, 200, 0, 0, 0};  // black, transparent red
    const RLE::ImageView view = twoPixels(rgba);
    Policy::EncodeOptions options;
    options.storeType = 6;
    EXPECT_TRUE(Policy::losses(view, options).empty());
}

// A mask is lost only where it marks a pixel that shows: an empty one (a
// sprite without team colour), or one that marks only transparent pixels,
// loses nothing, and no door warns of it.
TEST(Losses, AMaskIsLostOnlyWhereItMarksAVisiblePixel) {
    const std::array<std::uint8_t, 8> rgba{10, 20, 30, 255, 40, 50, 60, 0};  // visible, transparent
    RLE::ImageView view = twoPixels(rgba);
    view.maskStride = 2;
    const std::array<std::uint8_t, 2> empty{0, 0}, underTransparent{0, 7}, underVisible{7, 0};
    for (const auto& [type, depth, mask, lost] : std::vector<std::tuple<std::uint32_t, std::uint32_t,
                                                                       const std::uint8_t*, std::vector<Loss>>>{
             {3, 32, empty.data(), {}},
             {3, 32, underTransparent.data(), {}},
             {3, 32, underVisible.data(), {Loss::Mask}},
             {9, 16, empty.data(), {}},
             {9, 16, underVisible.data(), {Loss::MaskByDepth}},
             {9, 32, underVisible.data(), {}}}) {
        view.mask = mask;
        Policy::EncodeOptions options;
        options.storeType = type;
        options.paletteDepth = depth;
        EXPECT_EQ(Policy::losses(view, options), lost) << type << " " << depth << " " << int(mask[0]) << int(mask[1]);
    }
    // Losses come in the order Loss declares, which the doors' lists keep.
    const std::array<std::uint8_t, 8> half{10, 20, 30, 128, 40, 50, 60, 0};
    view.pixels = half.data();
    view.mask = underVisible.data();
    Policy::EncodeOptions options;
    options.storeType = 3;
    EXPECT_EQ(Policy::losses(view, options), (std::vector<Loss>{Loss::Mask, Loss::PartialOpacity}));
}

// Partly transparent pixels are lost by the types with 1-bit opacity only:
// the shadow types have their own.
TEST(Losses, PartialOpacityWhereTheTypeHasNone) {
    const std::array<std::uint8_t, 8> rgba{0, 0, 0, 128, 0, 0, 0, 255};  // black, half and whole
    const RLE::ImageView view = twoPixels(rgba);
    for (const auto& [storeType, lost] : std::vector<std::pair<std::uint32_t, bool>>{
             {1, true}, {3, true}, {6, false}, {7, false}, {8, false}, {9, false}}) {
        Policy::EncodeOptions options;
        options.storeType = storeType;
        EXPECT_EQ(Policy::losses(view, options), lost ? std::vector<Loss>{Loss::PartialOpacity} : std::vector<Loss>{})
            << storeType;
    }
}

TEST(StoreTypes, EveryTypeOnceWithItsFacts) {
    std::vector<std::uint32_t> ids;
    for (const Policy::StoreTypeFacts& type : Policy::storeTypes()) ids.push_back(type.id);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 3, 6, 7, 8, 9}));
    EXPECT_EQ(Policy::findStoreType(2), nullptr);
    EXPECT_TRUE(Policy::findStoreType(9)->maskKept);
    EXPECT_FALSE(Policy::findStoreType(7)->colours);
    EXPECT_EQ(Policy::findStoreType(8)->opacityBits, 5u);
}

}  // namespace

namespace {

// Every description the reader gives a file names the store type and the
// palette depth the file was written with: a decoded picture that keeps it
// encodes back as it came.
TEST(DescribedStoreType, IsTheTypeAndDepthOfEveryFileTheReaderDescribes) {
    TwoColours picture;
    for (const Policy::StoreTypeFacts& type : Policy::storeTypes()) {
        for (const std::uint32_t depth : {16u, 32u}) {
            if (!type.paletted && depth == 16) continue;
            Policy::EncodeOptions options;
            options.storeType = type.id;
            options.paletteDepth = depth;
            const Policy::Encoded file = Policy::encode(picture.view(false), options, "x.rle");
            const std::string description = RLE::Reader("x.rle").probe(file.bytes).description;
            const auto described = Policy::describedStoreType(description);
            ASSERT_TRUE(described) << description;
            EXPECT_EQ(described->id, type.id) << description;
            EXPECT_EQ(described->paletteDepth, depth) << description;
        }
    }
    for (const char* text : {"", "A sunset over the sea", "type 33", "type 12 (paletted 16 bit, 256 colors)"})
        EXPECT_FALSE(Policy::describedStoreType(text)) << text;
    EXPECT_EQ(Policy::describedStoreType("type 3")->id, 3u);
}

}  // namespace
