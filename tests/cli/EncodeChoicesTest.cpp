// What encode tells and chooses on its own: palettes kept where they fit,
// warnings for what the chosen type drops, inputs that are not PNG files.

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

// 300 different opaque colours in 20x15 pixels: more than a palette holds.
cli::PngImage manyColours() {
    // The number of each pixel is split over red and green, which keeps the colours distinct
    // beyond 255: pixel 299 gets red 43 and green 1, pixel 43 gets red 43 and green 0.
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t i = 0; i < 300; ++i)
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7, 255});
    return vtest::rgbaImage(20, 15, rgba);
}

// Parses one JSON object per line in output order; a line that is not JSON throws and so fails the
// test.
std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::istringstream lines(out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(QuantizeAuto, KeepsExactPalettesWhereTheyFitAndQuantizesTheRest) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "few.png", vtest::sprite(3, 40));
    vtest::writePngFile(dir.path() / "many.png", manyColours());
    // Both pictures go through one run, which shows that the choice is made for each file: one
    // with too many colours does not push the other into the quantizer.
    const auto r = vtest::runTool(
        {"encode", "few.png", "many.png", "-t", "9", "--quantize", "auto", "--json", "-o", "out"},
        dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto objects = jsonLines(r.out);
    ASSERT_EQ(objects.size(), 2u) << r.out;
    EXPECT_EQ(objects[0]["palette"], "exact");
    EXPECT_EQ(objects[1]["palette"], "quantized");

    // The file that fits is the exact encoding, byte for byte.
    ASSERT_EQ(vtest::runTool({"encode", "few.png", "-t", "9", "-o", "exact.rle"}, dir.path()).status,
              0);
    EXPECT_EQ(vtest::readFile(dir.path() / "out/few.rle"), vtest::readFile(dir.path() / "exact.rle"));
    EXPECT_TRUE(fs::exists(dir.path() / "out/many.rle"));
}

// Exact where the colours fit, else quantized, is what encode does unasked;
// only --quantize never fails beyond 256 colours, in one sentence that
// names the input and the way out.
TEST(QuantizeAuto, IsTheDefaultAndNeverDemandsTheExactPalette) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "many.png", manyColours());
    vtest::writePngFile(dir.path() / "few.png", vtest::sprite(3, 40));
    // many.png comes first this time, so a quantizer switched on for one file and left on would
    // show in the second.
    const auto unasked = vtest::runTool({"encode", "many.png", "few.png", "-t", "1", "--json"}, dir.path());
    ASSERT_EQ(unasked.status, 0) << unasked.err;
    EXPECT_EQ(jsonLines(unasked.out).at(0)["palette"], "quantized");
    EXPECT_EQ(jsonLines(unasked.out).at(1)["palette"], "exact");

    // The command line is valid, so the failure belongs to the file and gives status 1, not the 2
    // of a usage error.
    const auto r = vtest::runTool({"encode", "many.png", "-t", "1", "--quantize", "never", "-o", "exact.rle"},
                                  dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vantrel: many.png: more than 256 colours, too many for the exact palette of "
                     "--quantize never; without it they are quantized\n");
    // The colours are found to be too many before an output file is left behind.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "exact.rle"));
}

// The mode is read in any case, after a space as after "=", as the
// other choices are.
TEST(QuantizeAuto, ModeInAnyCase) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "few.png", vtest::sprite(3, 40));
    // Covers both spellings: the mode as an argument of its own, and joined to the option by "=",
    // where the vector has a single element.
    for (const auto& mode : {std::vector<std::string>{"--quantize", "Auto"}, {"--quantize=AUTO"},
                             {"--quantize", "ALWAYS"}}) {
        // Each round writes few.rle again, so the later ones need --force.
        auto args = std::vector<std::string>{"encode", "few.png", "-t", "9", "--json", "--force"};
        args.insert(args.end(), mode.begin(), mode.end());
        const auto r = vtest::runTool(args, dir.path());
        ASSERT_EQ(r.status, 0) << mode.back() << ": " << r.err;
        // few.png fits an exact palette, so "quantized" can come only from ALWAYS having been
        // understood, and "exact" only from the two forms of auto.
        EXPECT_EQ(jsonLines(r.out).at(0)["palette"], mode.back() == "ALWAYS" ? "quantized" : "exact");
    }
}

TEST(QuantizeAuto, BareQuantizeStillTakesAFileAfterIt) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "few.png", vtest::sprite(3, 40));
    // The mode is optional, so the word after --quantize may be a mode or an input. few.png is no
    // mode and must be left as the input; were it swallowed, encode would have no file. The bare
    // option then quantizes even though the exact palette would fit.
    const auto r = vtest::runTool({"encode", "--quantize", "few.png", "-t", "9", "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(jsonLines(r.out).at(0)["palette"], "quantized");
}

// One encode run and a part of the warning it must give. `blackPicture` sets the colours to black
// first, so that a shadow type has no colour to lose.
struct WarningCase {
    const char* name;
    std::vector<std::string> options;
    bool blackPicture;
    const char* warning;  // empty: none expected
};

void PrintTo(const WarningCase& c, std::ostream* os) { *os << c.name; }

// Cases with an empty warning matter as much as the others: they hold the tool to silence where
// nothing is dropped. BlackShadow is the counterpart of the two colour cases, and QuantizeForType9
// uses both options where they do have an effect.
const WarningCase warningCases[] = {
    {"ColoursAsShadow", {"-t", "6"}, false, "every colour becomes black"},
    {"ColoursAsShadowWithAlpha", {"-t", "7"}, false, "every colour becomes black"},
    {"BlackShadow", {"-t", "7"}, true, ""},
    {"ColoursAsType8", {"-t", "8"}, false, ""},
    {"QuantizeForType3", {"-t", "3", "--quantize"}, false, "--quantize does nothing for type 3"},
    {"QuantizeAutoForType8", {"-t", "8", "--quantize", "auto"}, false,
     "--quantize does nothing for type 8"},
    {"PaletteDepthForType6", {"-t", "6", "--palette-depth", "32"}, true,
     "--palette-depth does nothing for type 6"},
    {"QuantizeForType9", {"-t", "9", "--quantize", "--palette-depth", "16"}, false, ""},
};

class EncodeWarning : public testing::TestWithParam<WarningCase> {};

TEST_P(EncodeWarning, SaysWhatTheTypeDropsOrIgnores) {
    const WarningCase& c = GetParam();
    vtest::TempDir dir;
    cli::PngImage picture = vtest::sprite(4);
    // Clears red, green and blue in steps of four bytes and leaves the opacity alone, so the shape
    // of the sprite remains.
    if (c.blackPicture)
        for (std::size_t i = 0; i < picture.pixels.size(); i += 4)
            picture.pixels[i] = picture.pixels[i + 1] = picture.pixels[i + 2] = 0;
    vtest::writePngFile(dir.path() / "in.png", picture);
    std::vector<std::string> args = {"encode", "in.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = vtest::runTool(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // Tests the first character: an empty string means that no warning is expected, and then
    // standard error must be empty altogether.
    if (*c.warning) {
        EXPECT_TRUE(contains(r.err, "vantrel: warning: ")) << r.err;
        EXPECT_TRUE(contains(r.err, c.warning)) << r.err;
    } else {
        EXPECT_EQ(r.err, "");
    }
    // The same command again with -q must be silent in every case; --force is needed because the
    // first run has already written the output.
    args.push_back("-q");
    args.push_back("--force");
    EXPECT_EQ(vtest::runTool(args, dir.path()).err, "");
}

INSTANTIATE_TEST_SUITE_P(Encode, EncodeWarning, testing::ValuesIn(warningCases),
                         [](const testing::TestParamInfo<WarningCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(EncodeWarning, AMaskTheTypeCannotKeep) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "in.png", vtest::sprite(4));
    // Picked up by its name beside in.png. The value 77 in each pixel makes sure there is team
    // colour to lose.
    vtest::writePngFile(dir.path() / "in.mask.png",
                        vtest::greyImage(16, 12, std::vector<std::uint8_t>(16 * 12, 77)));
    const auto type8 = vtest::runTool({"encode", "in.png", "-t", "8"}, dir.path());
    EXPECT_TRUE(contains(type8.err, "type 8 has no team colour")) << type8.err;
    // Type 9 does keep team colour, but not with 16-bit palette entries, so the warning here
    // depends on the depth and not on the type. The run repeats the output name of the one before,
    // hence --force.
    const auto depth16 = vtest::runTool(
        {"encode", "in.png", "-t", "9", "--palette-depth", "16", "--force"}, dir.path());
    EXPECT_TRUE(contains(depth16.err, "16-bit palette entries hold no team colour")) << depth16.err;
}

// The bytes of a file that is not a PNG, and how the message goes on after the file's name. Both
// the image and the mask tests use the same table.
struct NotPng {
    const char* name;
    vtest::Bytes bytes;
    const char* message;
};

void PrintTo(const NotPng& c, std::ostream* os) { *os << c.name; }

// A few leading bytes are enough, since the kind of file is told from its start. Text has no
// signature that is known and gets the general message; an empty file has its own.
const NotPng notPngs[] = {
    {"Empty", {}, "not a PNG file: the file is empty"},
    {"Jpeg", {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F'}, "not a PNG file: it is a JPEG image"},
    {"Gif", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, "not a PNG file: it is a GIF image"},
    {"Rle", {'R', 'L', 0, 0, 0, 0}, "not a PNG file: it is an RLE sprite (vantrel decode reads it)"},
    {"Text", {'h', 'e', 'l', 'l', 'o'}, "not a PNG file: it does not start with the PNG signature"},
};

class NotAPng : public testing::TestWithParam<NotPng> {};

TEST_P(NotAPng, SaysWhatTheFileIsNot) {
    vtest::TempDir dir;
    // The name ends in .png in every case, so the message can come only from the content.
    vtest::writeFile(dir.path() / "in.png", GetParam().bytes);
    const auto r = vtest::runTool({"encode", "in.png", "-t", "9"}, dir.path());
    EXPECT_EQ(r.status, 1);
    // The full text is compared, so a second message for the same file would fail the test.
    EXPECT_EQ(r.err, std::string("vantrel: in.png: ") + GetParam().message + "\n");
}

// A mask is a PNG too, and told as plainly when it is not one.
TEST_P(NotAPng, SaysWhatTheMaskIsNot) {
    vtest::TempDir dir;
    // The image is good, so the mask alone is at fault: the message must name m.png, and no output
    // may be written from the image without its mask.
    vtest::writePngFile(dir.path() / "in.png", vtest::sprite(5));
    vtest::writeFile(dir.path() / "m.png", GetParam().bytes);
    const auto r = vtest::runTool({"encode", "in.png", "-t", "9", "--mask", "m.png"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, std::string("vantrel: m.png: ") + GetParam().message + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "in.rle"));
}

INSTANTIATE_TEST_SUITE_P(Encode, NotAPng, testing::ValuesIn(notPngs),
                         [](const testing::TestParamInfo<NotPng>& info) {
                             return std::string(info.param.name);
                         });

// A bad input is the news, not the existing output it would have replaced.
TEST(Inputs, AreCheckedBeforeAnExistingOutput) {
    vtest::TempDir dir;
    vtest::writeFile(dir.path() / "in.png", {0xff, 0xd8, 0xff, 0xe0});
    // Without --force this file alone would be a reason to refuse, so the test sees which of the
    // two complaints comes first.
    vtest::writeFile(dir.path() / "in.rle", {'o', 'l', 'd'});
    const auto encode = vtest::runTool({"encode", "in.png", "-t", "9"}, dir.path());
    EXPECT_EQ(encode.status, 1);
    EXPECT_EQ(encode.err, "vantrel: in.png: not a PNG file: it is a JPEG image\n");

    // The same for decode: bad.rle breaks off after three bytes, and bad.png is the name its
    // output would take.
    vtest::writeFile(dir.path() / "bad.rle", {'R', 'L', 0});
    vtest::writeFile(dir.path() / "bad.png", {'o', 'l', 'd'});
    const auto decode = vtest::runTool({"decode", "bad.rle"}, dir.path());
    EXPECT_EQ(decode.status, 1);
    EXPECT_TRUE(contains(decode.err, "vantrel: bad.rle: ")) << decode.err;
    // The old bytes must still be there, which shows that the output was not opened for writing
    // before the input had been read.
    EXPECT_EQ(vtest::readFile(dir.path() / "bad.png"), (vtest::Bytes{'o', 'l', 'd'}));
}

TEST(Notes, AppearOnlyWithVerboseAndTheSummaryStays) {
    vtest::TempDir dir;
    for (const char* name : {"a", "b"}) {
        vtest::writePngFile(dir.path() / (std::string(name) + ".png"), vtest::sprite(5));
        vtest::writePngFile(dir.path() / (std::string(name) + ".mask.png"),
                            vtest::greyImage(16, 12, std::vector<std::uint8_t>(16 * 12, 9)));
    }
    const auto plain = vtest::runTool({"encode", "a.png", "b.png", "-t", "9", "-o", "plain"}, dir.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    // An exact comparison: a note on the masks, printed without -v, would fail here.
    EXPECT_EQ(plain.err, "2 converted, 0 failed\n");
    // Writes into another folder, so the files of the first run are not in the way. The summary
    // has to remain beside the notes.
    const auto verbose =
        vtest::runTool({"encode", "a.png", "b.png", "-t", "9", "-v", "-o", "verbose"}, dir.path());
    EXPECT_TRUE(contains(verbose.err, "a.png: using the mask a.mask.png")) << verbose.err;
    EXPECT_TRUE(contains(verbose.err, "2 converted, 0 failed")) << verbose.err;
}

// Looks for key words, not whole sentences, so the help can be reworded as long as it still covers
// these subjects.
TEST(Help, ExplainsTheStoreTypesAndWhatDitheringChanges) {
    vtest::TempDir dir;
    const auto help = vtest::runTool({"encode", "--help"}, dir.path());
    ASSERT_EQ(help.status, 0);
    for (const char* text :
         {"-t,--type", "--quantize [auto|always|never]", "Store types", "palette indices", "RGB565 colours",
          "shadows: black", "team colour", "What --dither changes", "exact palette", "octree"})
        EXPECT_TRUE(contains(help.out, text)) << text;
    for (const char* option : {"--rgba", "--mask-output", "--team-color", "--json"})
        EXPECT_TRUE(contains(vtest::runTool({"decode", "--help"}, dir.path()).out, option)) << option;
}

// A palette PNG keeps its palette order and indices without a quantizer, as
// the C interface and the bindings keep it: entry 0 stays blue though red
// comes first in the picture, with a mask and without, exact or automatic.
TEST(PalettePng, KeepsItsPaletteOrderWithoutAQuantizer) {
    vtest::TempDir dir;
    const std::uint32_t blue = 0xff0000ff, red = 0xffff0000;
    // The picture's pixels are red, red, blue, red, but entry 0 is blue. A palette built in order
    // of appearance would put red first and swap the two entries.
    vtest::writePalettePng(dir.path() / "two.png", 4, 1, {1, 1, 0, 1}, {blue, red});
    // Each colour has one mask value throughout, red 9 and blue 0, so both entries can take their
    // team colour without being split in two.
    vtest::writePngFile(dir.path() / "two.mask.png", vtest::greyImage(4, 1, {9, 9, 0, 9}));
    // The three rounds run with the mask found by name, without it, and with the automatic mode
    // asked for; the order must be the same in all of them.
    for (const auto& extra : {std::vector<std::string>{}, {"--no-mask"}, {"--quantize", "auto"}}) {
        auto args = std::vector<std::string>{"encode", "two.png", "-t", "1", "--force", "-o", "two.rle"};
        args.insert(args.end(), extra.begin(), extra.end());
        const auto r = vtest::runTool(args, dir.path());
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<std::uint8_t> file = vtest::readFile(dir.path() / "two.rle");
        // Bytes 24 to 31, the first two palette entries, are read below; this stops the test
        // before a shorter file is read past its end.
        ASSERT_GE(file.size(), 32u);
        // Entry 0 (blue, green, red, team colour) after the palette type.
        const std::vector<std::uint8_t> first(file.begin() + 24, file.begin() + 28);
        const std::vector<std::uint8_t> second(file.begin() + 28, file.begin() + 32);
        EXPECT_EQ(first, (std::vector<std::uint8_t>{255, 0, 0, 0})) << r.err;
        // Red has mask value 9 unless --no-mask was given. The test for an empty list comes first
        // because extra[0] must not be read from one.
        const std::uint8_t team = extra.empty() || extra[0] != "--no-mask" ? 9 : 0;
        // Entry 1 is red: blue 0, green 0, red 255, then its team colour.
        EXPECT_EQ(second, (std::vector<std::uint8_t>{0, 0, 255, team})) << r.err;
    }
}

}  // namespace

namespace {

// A cloud at 66 % opacity, half of it, and opaque ground below.
cli::PngImage cloud() {
    std::vector<std::uint8_t> rgba;
    // The 8 x 8 picture is filled row by row, so the first 32 pixels are the upper four rows:
    // opacity 168 of 255 is 66 %.
    for (std::uint32_t i = 0; i < 64; ++i)
        rgba.insert(rgba.end(), {200, 200, 255, static_cast<std::uint8_t>(i < 32 ? 168 : 255)});
    return vtest::rgbaImage(8, 8, rgba);
}

// One encode run of the cloud and the exact warning it must give.
struct Opacity {
    std::vector<std::string> options;
    std::string warning;  // after "vantrel: warning: cloud.png: "; empty: none
};

class PartialOpacity : public testing::TestWithParam<Opacity> {};

// Types without opacity say what became of partly transparent pixels, as
// the help says it; the others keep it and say nothing.
TEST_P(PartialOpacity, IsToldWhereTheTypeKeepsNone) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "cloud.png", cloud());
    std::vector<std::string> args{"encode", "cloud.png"};
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    const auto r = vtest::runTool(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole of standard error has to match, so a case without a warning also fails on any
    // other message.
    EXPECT_EQ(r.err, GetParam().warning.empty() ? "" : "vantrel: warning: cloud.png: " + GetParam().warning + "\n");
}

// The part of the message that all types share; the table below puts the type in front of it.
const std::string opaque = "keeps no partial opacity: partly transparent pixels became opaque "
                           "(types 8 and 9 keep 5-bit opacity)";
// The same for runs in which --dither turned partial opacity into a pattern.
const std::string pattern = "keeps no partial opacity: partly transparent pixels became a pattern of opaque "
                            "and transparent ones (types 8 and 9 keep 5-bit opacity)";

// The type 1 cases show that --dither alone does not settle it: with a bare --quantize the pixels
// still become opaque, while the octree quantizer gives the pattern. Type 7 is warned about its
// colours and not about opacity. The cases have no names and are numbered from 0 in this order, so
// a case put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    EncodeWarning, PartialOpacity,
    testing::Values(Opacity{{"-t", "1"}, "type 1 " + opaque}, Opacity{{"-t", "3"}, "type 3 " + opaque},
                    Opacity{{"-t", "3", "--dither"}, "type 3 " + pattern},
                    Opacity{{"-t", "1", "--dither"}, "type 1 " + pattern},
                    Opacity{{"-t", "1", "--dither", "--quantize"}, "type 1 " + opaque},
                    Opacity{{"-t", "1", "--dither", "--quantize", "--quantizer", "octree"}, "type 1 " + pattern},
                    Opacity{{"-t", "8"}, ""}, Opacity{{"-t", "9", "--dither"}, ""},
                    Opacity{{"-t", "7"}, "type 7 stores shadows: every colour becomes black (types 3, 8 and 9 keep colours)"}));

}  // namespace
