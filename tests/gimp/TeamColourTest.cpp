// The team colour travels through GIMP: a file's mask comes back from the
// "Team colour" channel unchanged, a painted channel is what the file gets,
// and an unmodified indexed sprite exports to the very bytes it came from.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Examples.h"
#include "GimpBatch.h"
#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Makes four exports in one GIMP session: gem with its mask kept, gem with a 16-bit palette, gem
// with a painted mask, and banner unmodified. The tests share the folder, so their decoded files
// need names of their own.
class GimpTeamColour : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<vtest::TempDir>();
        const auto& root = dir_->path();
        const auto gem = vtest::scheme(vtest::examplePath("gem"));
        const auto banner = vtest::scheme(vtest::examplePath("banner"));
        // The four numbers of vt-export are store type, palette depth, palette mode and dither.
        // "kept" and "shallow" differ only in the depth, 32 against 16, so a difference between
        // their masks comes from that alone.
        log_ = vtest::runGimp(
            root, {"(vt-export " + gem + " " + vtest::scheme(root / "kept.rle") + " 9 32 0 0 " +
                       vtest::scheme(root / "kept.facts") + ")",
                   "(vt-export " + gem + " " + vtest::scheme(root / "shallow.rle") + " 9 16 0 0 " +
                       vtest::scheme(root / "shallow.facts") + ")",
                   "(vt-paint-team-colour " + gem + " 4 6 10 8 " +
                       vtest::scheme(root / "painted.mask.png") + " " +
                       vtest::scheme(root / "painted.rle") + " 9 " +
                       vtest::scheme(root / "painted.facts") + ")",
                   "(vt-export " + banner + " " + vtest::scheme(root / "banner.rle") +
                       " 1 32 0 0 " + vtest::scheme(root / "banner.facts") + ")"});
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // A missing facts file reads as an error entry, so it fails here with its reason and with
    // GIMP's log.
    static void expectExported(const std::string& name) {
        auto facts = vtest::readFacts(dir_->path() / (name + ".facts"));
        EXPECT_EQ(facts["exported"], "yes") << facts["error"] << "\n" << log_;
    }
    // The tool's decoding of a file: its pixels and its mask.
    static std::pair<cli::PngImage, cli::PngImage> decoded(const fs::path& rle,
                                                           const std::string& as) {
        // With --mask always there is a mask file to read back even when the mask is all zero, as
        // the 16-bit case needs.
        const auto run = vtest::runTool(
            {"decode", "-q", "--mask", "always", rle.string(), "-o", as + ".png"}, dir_->path());
        // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and so
        // cannot be used in a function that returns one.
        EXPECT_EQ(run.status, 0) << run.err;
        return {vtest::readPngFile(dir_->path() / (as + ".png")),
                vtest::readMaskFile(dir_->path() / (as + ".mask.png"))};
    }

    static std::unique_ptr<vtest::TempDir> dir_;
    static std::string log_;
};

std::unique_ptr<vtest::TempDir> GimpTeamColour::dir_;
std::string GimpTeamColour::log_;

TEST_F(GimpTeamColour, ComesBackFromTheChannelAsTheFileHadIt) {
    expectExported("kept");
    const auto [pixels, mask] = decoded(dir_->path() / "kept.rle", "kept");
    const auto [originalPixels, originalMask] = decoded(vtest::examplePath("gem"), "gem");
    // Compared as RGBA, so a different palette order or differing colours under full transparency
    // do not count.
    EXPECT_TRUE(vtest::visiblePixels(pixels) == vtest::visiblePixels(originalPixels));
    EXPECT_TRUE(mask.pixels == originalMask.pixels);
    // Keeps the test from passing on two empty masks that merely equal each other.
    EXPECT_TRUE(std::ranges::any_of(mask.pixels, [](auto value) { return value != 0; }));
}

TEST_F(GimpTeamColour, IsLeftOutOfSixteenBitPaletteEntries) {
    expectExported("shallow");
    const auto [pixels, mask] = decoded(dir_->path() / "shallow.rle", "shallow");
    EXPECT_TRUE(std::ranges::all_of(mask.pixels, [](auto value) { return value == 0; }));
}

TEST_F(GimpTeamColour, PaintedInTheChannelIsWhatTheToolWritesFromThatMask) {
    expectExported("painted");
    const auto mask = vtest::readMaskFile(dir_->path() / "painted.mask.png");
    // The index is row * width + column, so this is column 6 of row 8. It shows that the painting
    // reached the mask before the files are compared.
    EXPECT_EQ(mask.pixels.at(8 * mask.width + 6), 255);  // inside the painted rectangle
    // Decoded without its mask, so the only team colour the tool gets is the painted one.
    vtest::runTool(
        {"decode", "-q", "--no-mask", vtest::examplePath("gem").string(), "-o", "gem-colours.png"},
        dir_->path());
    // The type is 9 as in the GIMP export, since another store type would change the bytes.
    const auto tool = vtest::runTool({"encode", "-q", "gem-colours.png", "--mask",
                                      "painted.mask.png", "--type", "9", "-o", "tool.rle"},
                                     dir_->path());
    ASSERT_EQ(tool.status, 0) << tool.err;
    EXPECT_TRUE(vtest::readFile(dir_->path() / "painted.rle") ==
                vtest::readFile(dir_->path() / "tool.rle"));
}

TEST_F(GimpTeamColour, UnmodifiedIndexedSpriteExportsToTheBytesItCameFrom) {
    expectExported("banner");
    // The batch asks for type 1 with 32-bit entries, so the bytes can agree only while the banner
    // example is stored that way.
    EXPECT_TRUE(vtest::readFile(dir_->path() / "banner.rle") ==
                vtest::readFile(vtest::examplePath("banner")));
}

}  // namespace
