// What decode writes beside the image: masks only where they say something,
// a mask file named for standard output, a team-colour preview, JSON.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Reads one JSON object per line, in output order. A line that is not JSON, an empty one included,
// makes parse throw and so fails the test; the line break at the very end adds no extra entry.
std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::istringstream lines(out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

// plain.rle: type 9 without team colour; team.rle: type 9 with mask value 60.
class Decode : public testing::Test {
protected:
    // Runs before each test in a fresh folder, so tests may add or overwrite files freely. The
    // mask is not named on the command line: encode finds team.mask.png by its name beside
    // team.png. The failed ASSERT here also keeps the test body from running on missing files.
    void SetUp() override {
        vtest::writePngFile(dir.path() / "plain.png", vtest::sprite(1));
        vtest::writePngFile(dir.path() / "team.png", vtest::sprite(2));
        vtest::writePngFile(dir.path() / "team.mask.png",
                            vtest::greyImage(16, 12, std::vector<std::uint8_t>(16 * 12, 60)));
        ASSERT_EQ(vtest::runTool({"encode", "plain.png", "team.png", "-t", "9", "-o", "rle"},
                                 dir.path())
                      .status,
                  0);
    }
    vtest::TempDir dir;
};

TEST_F(Decode, WritesAMaskOnlyWhenSomePixelHasTeamColour) {
    // A folder as input stands for the RLE files in it, and the output folder is created by the
    // tool. With no --mask option the choice is made for each file: plain.rle gets no mask,
    // team.rle does.
    const auto r = vtest::runTool({"decode", "rle", "-o", "auto"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "auto/plain.mask.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "auto/team.mask.png"));

    const auto always = vtest::runTool({"decode", "rle", "--mask", "always", "-o", "always"}, dir.path());
    ASSERT_EQ(always.status, 0) << always.err;
    // Type 9 has room for a mask even when nobody set one, so "always" writes it out as 16 x 12
    // zeros.
    EXPECT_EQ(vtest::readMaskFile(dir.path() / "always/plain.mask.png").pixels,
              std::vector<std::uint8_t>(16 * 12, 0));

    const auto never = vtest::runTool({"decode", "rle", "--mask", "never", "-o", "never"}, dir.path());
    ASSERT_EQ(never.status, 0) << never.err;
    EXPECT_FALSE(fs::exists(dir.path() / "never/team.mask.png"));
}

// A mask asked for always or by name, from a type without team colour:
// none is written, and the user is told so unless -q.
TEST_F(Decode, AMaskAskedForFromATypeWithoutTeamColourIsAWarning) {
    ASSERT_EQ(vtest::runTool({"encode", "plain.png", "-t", "3", "-o", "rle/t3.rle"}, dir.path()).status, 0);
    const std::string warning =
        "vantrel: warning: rle/t3.rle: type 3 (16 bpp) keeps no team colour, so no mask file is written\n";
    // The first element names its type so that the loop can deduce what the list holds; the second
    // is converted to it.
    for (const auto& asked : {std::vector<std::string>{"--mask", "always"}, {"--mask-output", "m.png"}}) {
        // Both rounds, and both runs within a round, write the same t3.png, so all but the first
        // would be refused without --force.
        auto args = std::vector<std::string>{"decode", "rle/t3.rle", "-o", "t3.png", "--force"};
        args.insert(args.end(), asked.begin(), asked.end());
        const auto r = vtest::runTool(args, dir.path());
        EXPECT_EQ(r.status, 0) << r.err;
        // Compares the whole of standard error, so a second message or a repeated warning fails as
        // well. The status stays 0, because the image itself was written.
        EXPECT_EQ(r.err, warning);
        args.push_back("-q");
        EXPECT_EQ(vtest::runTool(args, dir.path()).err, "");
        EXPECT_FALSE(fs::exists(dir.path() / "t3.mask.png") || fs::exists(dir.path() / "m.png"));
    }
    // Without a request for a mask there is nothing to warn about, even though the type can hold
    // none.
    EXPECT_EQ(vtest::runTool({"decode", "rle/t3.rle", "-o", "t3.png", "--force"}, dir.path()).err, "");
}

// One word for each meaning: "team colour" in the text, as has_team_color
// in JSON, when some pixel has a value; mask_plane when the file has the plane.
TEST_F(Decode, InfoSaysTeamColourOnlyWhenSomePixelHasOne) {
    const auto r = vtest::runTool({"info", "rle/plain.rle", "rle/team.rle"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Both files have the same type and so the same description; the last words alone depend on
    // the pixels.
    EXPECT_EQ(r.out,
              "rle/plain.rle: 16x12, type 9 (paletted 32 bit, 256 colors + team color), no team colour\n"
              "rle/team.rle: 16x12, type 9 (paletted 32 bit, 256 colors + team color), team colour\n");
    // The folder is given here in place of the two files, and the objects come in order of name:
    // plain, then team.
    const auto json = jsonLines(vtest::runTool({"info", "--json", "rle"}, dir.path()).out);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_EQ(json[0]["has_team_color"], false);
    // plain.rle shows why two keys are needed: the file has the plane, but each value in it is 0,
    // so has_team_color is false all the same.
    EXPECT_EQ(json[0]["mask_plane"], true);
    EXPECT_EQ(json[0]["mask"], true);
    EXPECT_EQ(json[1]["has_team_color"], true);
}

TEST_F(Decode, MaskOutputNamesTheMaskWhenTheImageGoesToStandardOutput) {
    const auto r = vtest::runTool({"decode", "rle/team.rle", "-o", "-", "--mask-output", "m.png"},
                                  dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Byte 0 of a PNG is 0x89, so the letters are at 1 to 3.
    EXPECT_EQ(r.out.substr(1, 3), "PNG");
    // Every pixel of this mask is 60, so any index would do; 17 is the second pixel of the second
    // row. at() throws if the mask came out too short.
    EXPECT_EQ(vtest::readMaskFile(dir.path() / "m.png").pixels.at(17), 60);

    // With an image file as output the given name replaces the usual one beside the image, and the
    // folder "elsewhere", which did not exist, is created.
    const auto named = vtest::runTool(
        {"decode", "rle/team.rle", "-o", "image.png", "--mask-output", "elsewhere/team.png"},
        dir.path());
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_TRUE(fs::exists(dir.path() / "elsewhere/team.png"));
    EXPECT_FALSE(fs::exists(dir.path() / "image.mask.png"));
}

TEST_F(Decode, JsonGivesOneObjectPerFileFailuresIncluded) {
    // Starts with the right two letters but ends after three bytes, so it is taken for an RLE file
    // and then fails in reading. Its name sorts before the others, which makes it objects[0].
    vtest::writeFile(dir.path() / "rle/broken.rle", {'R', 'L', 1});
    const auto r = vtest::runTool({"decode", "--json", "rle", "-o", "png"}, dir.path());
    // One failure among three files is enough for status 1, yet the two files after it are still
    // converted and reported.
    EXPECT_EQ(r.status, 1);
    const auto objects = jsonLines(r.out);
    ASSERT_EQ(objects.size(), 3u) << r.out;
    EXPECT_EQ(objects[0]["path"], "rle/broken.rle");
    EXPECT_EQ(objects[0]["error"].get<std::string>().rfind("rle/broken.rle: ", 0), 0u);
    EXPECT_EQ(objects[1]["path"], "rle/plain.rle");
    EXPECT_EQ(objects[1]["output"], "png/plain.png");
    // The key is present with the value null when no mask was written, so a reader of the JSON
    // need not test for a missing key.
    EXPECT_EQ(objects[1]["mask_output"], nullptr);
    EXPECT_EQ(objects[1]["store_type"], 9);
    EXPECT_EQ(objects[1]["palette_depth"], 32);
    EXPECT_EQ(objects[1]["color_count"], 256);
    EXPECT_EQ(objects[1]["has_team_color"], false);
    EXPECT_EQ(objects[2]["mask_output"], "png/team.mask.png");
    EXPECT_EQ(objects[2]["has_team_color"], true);
}

TEST(EncodeJson, GivesOneObjectPerFileFailuresIncluded) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "a.png", vtest::sprite(1));
    // An empty file, which fails while a.png beside it succeeds.
    vtest::writeFile(dir.path() / "b.png", {});
    const auto r = vtest::runTool({"encode", "--json", "a.png", "b.png", "-t", "3", "-o", "out"},
                                  dir.path());
    EXPECT_EQ(r.status, 1);
    const auto objects = jsonLines(r.out);
    ASSERT_EQ(objects.size(), 2u) << r.out;
    // Compares the complete object, so a key that is added, dropped or renamed shows up here. Type
    // 3 has no palette: depth and colour count are 0 and "palette" is null.
    EXPECT_EQ(objects[0],
              nlohmann::json({{"path", "a.png"}, {"width", 16}, {"height", 12}, {"store_type", 3},
                              {"palette_depth", 0}, {"color_count", 0}, {"has_team_color", false},
                              {"output", "out/a.rle"}, {"mask_input", nullptr},
                              {"palette", nullptr}, {"type_from", "option"}}));
    EXPECT_EQ(objects[1], nlohmann::json({{"path", "b.png"},
                                          {"error", "b.png: not a PNG file: the file is empty"}}));
}

// The preview rule, worked by hand for three pixels: white under full team
// colour becomes the team colour, mid grey under half is blended, and a
// pixel without team colour stays as it is.
TEST(TeamColor, TintsByTheMaskWithTheDocumentedRule) {
    vtest::TempDir dir;
    const std::vector<std::uint8_t> rgba = {255, 255, 255, 255, 128, 128, 128, 255,
                                            10,  200, 30,  255, 0,   0,   0,   0};
    vtest::writePngFile(dir.path() / "u.png", vtest::rgbaImage(2, 2, rgba));
    // One mask value for each pixel in order: full, about half, none, and none for the transparent
    // pixel.
    vtest::writePngFile(dir.path() / "u.mask.png", vtest::greyImage(2, 2, {255, 128, 0, 0}));
    ASSERT_EQ(vtest::runTool({"encode", "u.png", "-t", "9"}, dir.path()).status, 0);

    const auto red = vtest::runTool({"decode", "u.rle", "--team-color", "FF0000", "-o", "red.png"},
                                    dir.path());
    ASSERT_EQ(red.status, 0) << red.err;
    // White under mask 255 takes the team colour whole: 255, 0, 0. The grey pixel keeps its red,
    // 128, since the team's red is 255; its green and blue shrink to 128 * (255 - 128) / 255 =
    // 63.75, rounded to 64. The other two have mask 0 and stay unchanged.
    EXPECT_EQ(vtest::readPngFile(dir.path() / "red.png").pixels,
              (std::vector<std::uint8_t>{255, 0, 0, 255, 128, 64, 64, 255, 10, 200, 30, 255, 0, 0,
                                         0, 0}));
    // The tint already shows the mask, so no mask file is written, although two pixels have team
    // colour.
    EXPECT_FALSE(fs::exists(dir.path() / "red.mask.png"));

    // The same picture with the hex digits in lower case, which must be read alike.
    const auto blue = vtest::runTool({"decode", "u.rle", "--team-color", "0000ff", "-o", "blue.png"},
                                     dir.path());
    ASSERT_EQ(blue.status, 0) << blue.err;
    const auto tinted = vtest::readPngFile(dir.path() / "blue.png").pixels;
    // The second pixel again: now blue keeps 128 while red and green drop to 64, which would catch
    // swapped colour channels.
    EXPECT_EQ(std::vector<std::uint8_t>(tinted.begin() + 4, tinted.begin() + 8),
              (std::vector<std::uint8_t>{64, 64, 128, 255}));
}

// Palette-swap work needs the palette: paletted files become palette PNGs in
// the file's own order wherever that loses nothing, RGBA otherwise or when asked.
TEST(IndexedOutput, KeepsTheFilesPaletteOrderWhereLossless) {
    vtest::TempDir dir;
    // Colours are 0xAARRGGBB, so entry 1 is red.
    const std::vector<std::uint32_t> palette = {0xff102030, 0xffff0000, 0xff00ff00, 0xff0000ff};
    // The picture starts with 3, 2, 1, 0, so a palette rebuilt in order of appearance would come
    // out reversed and fail the comparisons below.
    const std::vector<std::uint8_t> indices = {3, 2, 1, 0, 1, 1, 2, 3, 3, 3, 0, 0};
    vtest::writePalettePng(dir.path() / "swap.png", 4, 3, indices, palette);
    ASSERT_EQ(vtest::runTool({"encode", "swap.png", "-t", "1", "-o", "swap.rle"}, dir.path()).status, 0);
    const auto r = vtest::runTool({"decode", "--json", "swap.rle", "-o", "back.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(jsonLines(r.out).at(0)["png"], "indexed");
    // Read without conversion to RGBA, because the palette and the indices themselves are under
    // test.
    const auto back = vtest::readPngFileAsIs(dir.path() / "back.png");
    ASSERT_EQ(back.layout, cli::PngImage::Layout::Indexed);
    EXPECT_EQ(back.pixels, indices);
    // The file's palette has 256 entries though four were given; the first four are compared and
    // nothing is said of the rest.
    ASSERT_EQ(back.palette.size(), 256u);
    EXPECT_EQ(std::vector<std::uint32_t>(back.palette.begin(), back.palette.begin() + 4), palette);
    EXPECT_EQ(back.description, "type 1 (paletted 32 bit, 256 colors + team color)");
}

// One encode and decode round. `png` is the word expected in the JSON output, and the layout
// expected of the written file follows from it.
struct LayoutCase {
    const char* name;
    const char* type;
    bool partialOpacity;
    std::vector<std::string> options;
    const char* png;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

// The two type 9 cases differ in one pixel's opacity alone, and the two type 1 cases in the --rgba
// option alone, so each pair shows what tips the choice.
const LayoutCase layoutCases[] = {
    {"Type1", "1", false, {}, "indexed"},
    {"Type9OpaqueAndTransparent", "9", false, {}, "indexed"},
    {"Type9PartialOpacity", "9", true, {}, "rgba"},
    {"Type1AskedForRgba", "1", false, {"--rgba"}, "rgba"},
    {"Type8HasNoPalette", "8", false, {}, "rgba"},
};

class OutputLayout : public testing::TestWithParam<LayoutCase> {};

TEST_P(OutputLayout, IsIndexedOnlyWhereLosslessAndAlwaysGivesThePixelsBack) {
    const LayoutCase& c = GetParam();
    vtest::TempDir dir;
    cli::PngImage picture = vtest::sprite(6);  // a transparent border around opaque colours
    // Sets the opacity of pixel 20, the fifth of the second row. 132 is a level that 5 bits hold
    // exactly: 132 * 31 / 255 rounds to 16, and 16 * 255 / 31 rounds back to 132. Another value,
    // such as 130, would also come back as 132 and fail the pixel comparison.
    if (c.partialOpacity) picture.pixels[4 * 20 + 3] = 132;
    vtest::writePngFile(dir.path() / "in.png", picture);
    ASSERT_EQ(vtest::runTool({"encode", "in.png", "-t", c.type}, dir.path()).status, 0);
    std::vector<std::string> args = {"decode", "--json", "in.rle", "-o", "out.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = vtest::runTool(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(jsonLines(r.out).at(0)["png"], c.png);
    const bool indexed = std::string(c.png) == "indexed";
    // The JSON word and the file are checked apart, since the tool could report one layout and
    // write the other.
    EXPECT_EQ(vtest::readPngFileAsIs(dir.path() / "out.png").layout,
              indexed ? cli::PngImage::Layout::Indexed : cli::PngImage::Layout::Rgba);
    // Read as RGBA, so indexed and RGBA results are held to the same pixels. The exact comparison
    // covers the paletted types and leaves type 8 out.
    if (std::string(c.type) != "8") {
        EXPECT_EQ(vtest::readPngFile(dir.path() / "out.png").pixels, picture.pixels);
    }
}

INSTANTIATE_TEST_SUITE_P(Decode, OutputLayout, testing::ValuesIn(layoutCases),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
