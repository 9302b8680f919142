// Ways to a mask besides a greyscale PNG: a black-and-white RGB or RGBA PNG,
// as painted in any editor, told as such; and --team-from, the pixels of a
// key colour (or near it) in the picture itself.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Four opaque pixels: magenta, a magenta a little off, grey, and blue; then
// one transparent magenta pixel.
cli::PngImage keyed() {
    // The second pixel is off FF00FF by 5, 8 and 8 in red, green and blue. Its largest channel
    // difference is thus 8, and the TeamFrom cases set their tolerance at 8 and at 7 to fall on
    // either side of it.
    return vtest::rgbaImage(5, 1, {255, 0, 255, 255, 250, 8, 247, 255, 128, 128, 128, 255, 0, 0, 255, 255,
                                   255, 0, 255, 0});
}

// Reads the mask back through the tool itself, so a test must have encoded s.rle in dir first.
// --force lets a second call replace the back.png of an earlier one. The status check is an EXPECT
// because an ASSERT cannot be used in a function that returns a value.
std::vector<std::uint8_t> decodedMask(const fs::path& dir) {
    const auto r = vtest::runTool({"decode", "s.rle", "-o", "back.png", "--mask", "always", "--force"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return vtest::readMaskFile(dir / "back.mask.png").pixels;
}

TEST(MaskMaking, ABlackAndWhiteRgbaPngIsAMaskAndTheToolSaysSo) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "s.png", keyed());
    vtest::writePngFile(dir.path() / "s.mask.png",
                        vtest::rgbaImage(5, 1, {255, 255, 255, 255, 0, 0, 0, 255, 64, 64, 64, 255, 0, 0, 0, 0,
                                                255, 255, 255, 255}));
    const auto r = vtest::runTool({"encode", "s.png", "-t", "9"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "vantrel: s.mask.png: the mask is the grey levels of an RGBA PNG without colours "
              "(transparent pixels as 0)\n");
    // The fifth mask pixel is opaque white and still comes back as 0, since it lies over the
    // picture's transparent pixel.
    EXPECT_EQ(decodedMask(dir.path()), (std::vector<std::uint8_t>{255, 0, 64, 0, 0}));
    // s.rle exists from the first run, hence --force; with -q the note about the grey levels is
    // gone.
    EXPECT_EQ(vtest::runTool({"encode", "s.png", "-t", "9", "--force", "-q"}, dir.path()).err, "");
}

TEST(MaskMaking, AColouredMaskIsRefusedWithTheWayOut) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "s.png", keyed());
    // The picture serves as its own mask here. Its very first pixel is magenta, which is why the
    // message names pixel 0.
    vtest::writePngFile(dir.path() / "s.mask.png", keyed());
    const auto r = vtest::runTool({"encode", "s.png", "-t", "9"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "vantrel: s.mask.png: PNG: a mask must be grey, and this RGBA PNG has colours (pixel 0); "
              "encode --team-from RRGGBB makes a mask from a key colour\n");
    EXPECT_FALSE(fs::exists(dir.path() / "s.rle"));
}

// One value for --team-from, RRGGBB with an optional :tolerance, and the mask expected for the
// five pixels of keyed().
struct Key {
    const char* option;
    std::vector<std::uint8_t> mask;
};

class TeamFrom : public testing::TestWithParam<Key> {};

// The key colour's pixels, visible ones only, get 255; the sibling mask
// is not used.
TEST_P(TeamFrom, MarksThePixelsOfTheKeyColour) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "s.png", keyed());
    // Were this mask used, 7s would turn up in the decoded one.
    vtest::writePngFile(dir.path() / "s.mask.png", vtest::greyImage(5, 1, {7, 7, 7, 7, 7}));
    const auto r = vtest::runTool({"encode", "s.png", "-t", "9", "-v", "--team-from", GetParam().option}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("s.mask.png"), std::string::npos) << r.err;
    EXPECT_EQ(decodedMask(dir.path()), GetParam().mask);
}

// The tolerance holds for each channel by itself: ff00ff:8 takes the second pixel (5, 8, 8),
// though its differences add up to 21, and ff00ff:7 leaves it out. Without a tolerance only the
// exact colour counts. 000000:255 takes in every colour, so the last 0 comes from transparency
// alone.
INSTANTIATE_TEST_SUITE_P(MaskMaking, TeamFrom,
                         testing::Values(Key{"FF00FF", {255, 0, 0, 0, 0}}, Key{"ff00ff:8", {255, 255, 0, 0, 0}},
                                         Key{"ff00ff:7", {255, 0, 0, 0, 0}}, Key{"808080:0", {0, 0, 255, 0, 0}},
                                         Key{"000000:255", {255, 255, 255, 255, 0}}));

TEST(MaskMaking, TeamFromTellsWhatItFound) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "s.png", keyed());
    const auto found = vtest::runTool({"encode", "s.png", "-t", "9", "-v", "--team-from", "ff00ff:8"}, dir.path());
    EXPECT_NE(found.err.find("vantrel: s.png: 2 pixels of the key colour FF00FF (within 8) have team colour\n"),
              std::string::npos)
        << found.err;
    // An empty mask is a warning, given without -v too, and the run still succeeds.
    const auto none = vtest::runTool({"encode", "s.png", "-t", "9", "--force", "--team-from", "00ff00"}, dir.path());
    EXPECT_EQ(none.status, 0);
    EXPECT_EQ(none.err, "vantrel: warning: s.png: no visible pixel has the key colour 00FF00, so the mask is empty\n");
}

TEST(MaskMaking, TeamFromRefusesWhatIsNoKeyColour) {
    // No s.png is written: status 2 and the usage text belong to a wrong command line, while a
    // refused input gives 1.
    vtest::TempDir dir;
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{"--team-from", "red"}, {"--team-from", "ff00ff:256"}, {"--team-from", "ff00ff:"},
          {"--team-from", "ff00ff", "--mask", "m.png"}, {"--team-from", "ff00ff", "--no-mask"}}) {
        std::vector<std::string> args{"encode", "s.png", "-t", "9"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = vtest::runTool(args, dir.path());
        EXPECT_EQ(r.status, 2) << extra[1];
        EXPECT_NE(r.err.find("usage: vantrel encode"), std::string::npos) << r.err;
    }
}

}  // namespace
