// The command line: usage errors, help, version, names that start with a
// dash, and pipes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace {

// One command line that must be refused. The arguments are those after the program's name; an
// empty `says` leaves the wording of the message unchecked.
struct Misuse {
    const char* name;
    std::vector<std::string> args;
    std::string says = {};  // the first line, where it matters
};

// The names become part of the test names, so they must be unique and made of letters and digits.
// The files named here do not exist when the test runs, so a case passes only if the command line
// itself is refused, before a missing input is reported as a failed file.
const Misuse misuses[] = {
    {"NoCommand", {}},
    {"UnknownCommand", {"convert", "a.rle"}, "vantrel: convert: unknown command"},
    {"NoFiles", {"decode"}},
    {"UnknownOption", {"decode", "--fast", "a.rle"}},
    {"UnknownType", {"encode", "a.png", "--type", "5"}},
    {"UnknownPaletteDepth", {"encode", "a.png", "--type", "9", "--palette-depth", "24"}},
    {"NoParallelism", {"decode", "-j", "0", "a.rle"}},
    {"MaskAndNoMask", {"encode", "a.png", "--type", "9", "--mask", "m.png", "--no-mask"}},
    {"MaskForSeveralImages", {"encode", "a.png", "b.png", "--type", "9", "--mask", "m.png"}},
    {"StdinAmongOthers", {"decode", "-", "a.rle", "-o", "out"}},
    {"StdinWithoutOutput", {"decode", "-"}},
    {"StdoutForSeveral", {"decode", "a.rle", "b.rle", "-o", "-"}},
    {"EmptyOutputName", {"decode", "a.rle", "-o", ""}},
    {"OnlyMasksToEncode", {"encode", "a.mask.png", "--type", "9"}},
    {"SeveralInputsIntoAPngName", {"decode", "a.rle", "b.rle", "-o", "one.png"}},
    {"SeveralInputsIntoAnRleName", {"encode", "a.png", "b.png", "-t", "9", "-o", "all.rle"}},
    {"EncodeIntoAPngName", {"encode", "a.png", "-t", "9", "-o", "out.png"}},
    {"DecodeIntoAnRleName", {"decode", "a.rle", "-o", "out.RLE"}},
    {"OptionAsOutputName", {"decode", "a.rle", "-o", "-q"}},
    {"OptionAsMaskOutputName", {"decode", "a.rle", "--mask-output", "-v"}},
    {"MaskOutputForSeveral", {"decode", "a.rle", "b.rle", "--mask-output", "m.png"}},
    {"MaskOutputOntoTheImage", {"decode", "a.rle", "-o", "a.png", "--mask-output", "a.png"}},
    {"JsonAndStandardOutput", {"decode", "a.rle", "--json", "-o", "-"}},
    {"TeamColourNotHex", {"decode", "a.rle", "--team-color", "red"},
     "vantrel: --team-color: six hex digits RRGGBB"},
    {"UnknownMaskChoice", {"decode", "a.rle", "--mask", "sometimes"},
     "vantrel: --mask: sometimes is not one of always, auto, never"},
    {"UnknownQuantizer", {"encode", "a.png", "-t", "9", "--quantizer", "median"},
     "vantrel: --quantizer: median is not one of octree, quality"},
    {"UnknownQuantizeMode", {"encode", "a.png", "-t", "9", "--quantize=some"},
     "vantrel: --quantize: some is not one of always, auto, never"},
    {"ThumbnailWithoutOutput", {"thumbnail", "a.rle"}},
    {"EmptyMaskOutputName", {"decode", "a.rle", "--mask-output", ""},
     "vantrel: --mask-output needs a file name"},
    {"NegativeMaxPixels", {"decode", "a.rle", "--max-pixels", "-1"},
     "vantrel: --max-pixels: -1 is not a whole number from 0 to 18446744073709551615"},
    {"MaxPixelsBeyond64Bits", {"info", "a.rle", "--max-pixels", "99999999999999999999999"},
     "vantrel: --max-pixels: 99999999999999999999999 is not a whole number from 0 to "
     "18446744073709551615"},
    {"MaxPixelsNotANumber", {"thumbnail", "a.rle", "b.png", "--max-pixels", "1e6"}},
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages, in
// place of a dump of the struct's bytes. It has to stay in the namespace of Misuse.
void PrintTo(const Misuse& m, std::ostream* os) { *os << m.name; }

class UsageError : public testing::TestWithParam<Misuse> {};

// Status 2 is kept for misuse; a file that fails to convert gives 1 in the other tests. Scripts
// can tell the two apart by it.
TEST_P(UsageError, ExitsWithTwoAndAUsageLine) {
    vtest::TempDir dir;
    const auto r = vtest::runTool(GetParam().args, dir.path());
    EXPECT_EQ(r.status, 2);
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the whole text.
    EXPECT_EQ(r.err.rfind("vantrel: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("usage: vantrel"), std::string::npos) << r.err;
    if (!GetParam().says.empty()) {
        // Compares the whole first line without its line break; the usage text that follows is
        // left out.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), GetParam().says);
    }
    // The complaint belongs on standard error alone, so that a program reading the pipe does not
    // take it for data.
    EXPECT_EQ(r.out, "");
}

// Gives each case a readable name, such as
// CommandLine/UsageError.ExitsWithTwoAndAUsageLine/NoCommand, which a test filter can pick.
INSTANTIATE_TEST_SUITE_P(CommandLine, UsageError, testing::ValuesIn(misuses),
                         [](const testing::TestParamInfo<Misuse>& info) {
                             return std::string(info.param.name);
                         });

// Help that was asked for is a result: it goes to standard output with status 0, whereas the usage
// line after a mistake goes to standard error with status 2.
TEST(CommandLine, HelpForTheToolAndEachCommand) {
    vtest::TempDir dir;
    const auto tool = vtest::runTool({"--help"}, dir.path());
    EXPECT_EQ(tool.status, 0);
    for (const char* command : {"info", "decode", "encode"}) {
        EXPECT_NE(tool.out.find(command), std::string::npos);
        const auto help = vtest::runTool({command, "--help"}, dir.path());
        EXPECT_EQ(help.status, 0);
        // The command's own usage must show, such as "vantrel info"; the general help would not be
        // enough.
        EXPECT_NE(help.out.find(std::string("vantrel ") + command), std::string::npos) << help.out;
    }
    const auto encode = vtest::runTool({"encode", "--help"}, dir.path());
    // A sample of encode's options, checked by name alone: a new option does not break this test,
    // but a renamed or dropped one does.
    for (const char* option : {"--type", "--mask", "--no-mask", "--palette-depth", "--dither",
                               "--quantize", "--force", "-o", "-j", "-r", "-q"})
        EXPECT_NE(encode.out.find(option), std::string::npos) << option;
}

TEST(CommandLine, Version) {
    vtest::TempDir dir;
    const auto r = vtest::runTool({"--version"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("vantrel ", 0), 0u) << r.out;
}

TEST(CommandLine, DoubleDashLetsNamesStartWithADash) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "-odd.png", vtest::sprite(7));
    // Without the "--" the name would be read as options, since it starts with a dash. No -o is
    // given, so the output lands beside the input under the same stem.
    const auto r = vtest::runTool({"encode", "--type", "3", "-q", "--", "-odd.png"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "-odd.rle"));
}

TEST(CommandLine, PipesFromStandardInputToStandardOutput) {
    vtest::TempDir dir;
    const auto png = cli::writePng(vtest::sprite(8));
    // The third argument of runTool is what the tool reads from standard input. Here it is a whole
    // PNG held in a string, which may contain zero bytes, hence the construction from two
    // iterators and not from a pointer.
    const auto rle = vtest::runTool({"encode", "-", "--type", "9", "-o", "-"}, dir.path(),
                                    std::string(png.begin(), png.end()));
    ASSERT_EQ(rle.status, 0) << rle.err;
    EXPECT_EQ(rle.out.substr(0, 2), "RL");

    // The output of the first run is fed straight into the second, so any stray text that encode
    // printed among its bytes would break the decode.
    const auto back = vtest::runTool({"decode", "-", "-o", "-"}, dir.path(), rle.out);
    ASSERT_EQ(back.status, 0) << back.err;
    const auto image =
        vtest::readPngAsRgba(std::vector<std::uint8_t>(back.out.begin(), back.out.end()));
    // Exact equality asks for a picture that type 9 keeps without loss: at most 256 colours, and
    // opacity that survives being stored in 5 bits.
    EXPECT_EQ(image.pixels, vtest::sprite(8).pixels);
    // With both ends piped, no file may appear in the working folder, not even a temporary one
    // left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// The traps refused above create nothing, even when the inputs exist; an
// existing folder may be named like a file.
TEST(CommandLine, OutputNameTrapsCreateNothing) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "a.png", vtest::sprite(1));
    vtest::writePngFile(dir.path() / "b.png", vtest::sprite(2));
    // In turn: the wrong extension for encode, several inputs for one file name, and an option
    // where the output name should be.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"encode", "a.png", "-t", "9", "-o", "out.png"},
             {"encode", "a.png", "b.png", "-t", "9", "-o", "one.rle"},
             {"encode", "a.png", "-t", "9", "-o", "-q"}}) {
        EXPECT_EQ(vtest::runTool(args, dir.path()).status, 2) << args.back();
    }
    // The empty braces make the end iterator, so this counts the entries in the folder: the two
    // inputs and nothing else.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    // The counterpart of one.rle above: the name looks like a file again, but a folder of that
    // name exists, so two inputs are accepted and each gets its own file inside.
    std::filesystem::create_directory(dir.path() / "sprites.rle");
    const auto r = vtest::runTool({"encode", "a.png", "b.png", "-t", "9", "-o", "sprites.rle"},
                                  dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "sprites.rle/b.rle"));
}

}  // namespace
