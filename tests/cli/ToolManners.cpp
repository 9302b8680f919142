// How the tool meets small mistakes and questions: a file that is not a
// sprite is named for what it is, the help's own spellings are options, a
// mistyped option is answered with the one meant and the command's usage,
// a run can be tried without writing, skipped sub-folders are told, and a
// thumbnail replaces nothing unasked.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Without a newline, find gives npos and substr returns the whole text, so an empty error stream
// yields an empty line instead of an exception.
std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// Turns the bytes into a string, which can be compared with a literal or handed to runTool as
// standard input.
std::string readFileText(const fs::path& path) {
    const auto bytes = vtest::readFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Writes the same tiny file each time, for tests that need a sprite the tool accepts and do not
// care what it shows.
void writeSprite(const fs::path& path) {
    vtest::writeFile(path, vtest::RleFileBuilder(1, 1, 3).row({0, 1, 0x1f, 0}).bytes());
}

// Decoding or inspecting a PNG, also under another output name, says it is one.
TEST(ToolManners, AFileThatIsNoSpriteIsNamedForWhatItIs) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "x.png", vtest::sprite(1));
    vtest::writeFile(dir.path() / "empty.rle", {});
    // The sentence is the same for every command; only the name before it changes, so the cases
    // below add their own prefix.
    const std::string png = "Invalid RLE file. It is a PNG image (vantrel encode reads it).";
    const struct {
        std::vector<std::string> args;
        std::string says;
    } cases[] = {
        {{"decode", "x.png", "-o", "y.png"}, "vantrel: x.png: " + png},
        {{"info", "x.png"}, "vantrel: x.png: " + png},
        {{"thumbnail", "x.png", "t.png"}, "vantrel: x.png: " + png},
        {{"info", "empty.rle"}, "vantrel: empty.rle: Invalid RLE file. The file is empty."},
    };
    for (const auto& c : cases) {
        const auto r = vtest::runTool(c.args, dir.path());
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(firstLine(r.err), c.says);
    }
    // With "-" the PNG arrives on standard input and there is no path to name, so the message has
    // to say <stdin> and still recognise the content.
    const auto piped = vtest::runTool({"info", "-"}, dir.path(), readFileText(dir.path() / "x.png"));
    EXPECT_EQ(firstLine(piped.err), "vantrel: <stdin>: " + png);
    // The decode case asked for y.png, and a refused input must not leave an output file behind.
    EXPECT_FALSE(fs::exists(dir.path() / "y.png"));
}

// The help writes "colour" and "quantise"; so may the user.
TEST(ToolManners, TheHelpsSpellingsAreOptionsToo) {
    vtest::TempDir dir;
    writeSprite(dir.path() / "s.rle");
    const auto tinted = vtest::runTool({"decode", "s.rle", "--team-colour", "00ff00", "-o", "t.png"}, dir.path());
    EXPECT_EQ(tinted.status, 0) << tinted.err;
    vtest::writePngFile(dir.path() / "p.png", vtest::sprite(2, 300));
    // The option alone, with its value as the next word, with its value after an equals sign, and
    // together with the other British spelling. The first entry spells out its type so that the
    // rest can be plain braces.
    for (const auto& spelling : {std::vector<std::string>{"--quantise"}, {"--quantise", "auto"},
                                 {"--quantise=auto"}, {"--quantise", "--quantiser", "octree"}}) {
        // All the runs write the same p.rle, so without --force the second one would be refused
        // because the file exists.
        std::vector<std::string> args{"encode", "p.png", "-t", "9", "--force"};
        args.insert(args.end(), spelling.begin(), spelling.end());
        const auto r = vtest::runTool(args, dir.path());
        EXPECT_EQ(r.status, 0) << spelling[0] << ": " << r.err;
    }
}

TEST(ToolManners, AMistypedOptionIsAnsweredWithTheOneMeantAndTheCommandsUsage) {
    vtest::TempDir dir;
    // An empty says leaves the first line unchecked, for cases where only the usage matters.
    // "--everything" resembles no option, so its message ends without a suggestion.
    const struct {
        std::vector<std::string> args;
        std::string says, usage;
    } cases[] = {
        {{"encode", "a.png", "--dithr"}, "vantrel: --dithr: unknown option; did you mean --dither?",
         "usage: vantrel encode "},
        {{"decode", "a.rle", "--rgb"}, "vantrel: --rgb: unknown option; did you mean --rgba?",
         "usage: vantrel decode "},
        {{"info", "a.rle", "--everything"}, "vantrel: --everything: unknown option",
         "usage: vantrel info "},
        {{"decode", "-j", "0", "a.rle"}, "", "usage: vantrel decode "},
        {{"decode", "a.rle", "b.rle", "-o", "-"}, "", "usage: vantrel decode "},
        {{"thumbnail", "a.rle"}, "vantrel: OUT.png is required",
         "usage: vantrel thumbnail [-s SIZE] [--force] IN.rle OUT.png"},
    };
    // None of the named files exist in the folder, so these cases also show that the command line
    // is judged before an input is opened.
    for (const auto& c : cases) {
        const auto r = vtest::runTool(c.args, dir.path());
        // Status 2 marks a wrong command line; a file that cannot be read or written gives 1, as
        // the other tests expect.
        EXPECT_EQ(r.status, 2) << c.args.back();
        if (!c.says.empty()) {
            EXPECT_EQ(firstLine(r.err), c.says);
        }
        // Skips the first line. If there is no newline, npos + 1 wraps round to 0 and the whole
        // text is compared instead.
        const std::string second = r.err.substr(r.err.find('\n') + 1);
        // rfind with position 0 can match only at the very start, which makes it a prefix test.
        EXPECT_EQ(second.rfind(c.usage, 0), 0u) << r.err;
    }
}

// The thumbnail command's help and errors name its two files, not a count.
TEST(ToolManners, ThumbnailNamesItsTwoFiles) {
    vtest::TempDir dir;
    const auto help = vtest::runTool({"thumbnail", "--help"}, dir.path());
    EXPECT_NE(help.out.find("IN.rle OUT.png"), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("FILES"), std::string::npos) << help.out;
    // One file is given where two are needed, the case in which a message that counts files would
    // say "At least".
    const auto r = vtest::runTool({"thumbnail", "a.rle"}, dir.path());
    EXPECT_EQ(r.err.find("At least"), std::string::npos) << r.err;
}

TEST(ToolManners, ThumbnailReplacesOnlyWithForce) {
    vtest::TempDir dir;
    writeSprite(dir.path() / "s.rle");
    vtest::writeFile(dir.path() / "t.png", {'o', 'l', 'd'});
    const auto refused = vtest::runTool({"thumbnail", "s.rle", "t.png"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "vantrel: t.png: already exists (use --force to overwrite)\n");
    // The refusal has to come before the file is opened for writing, or its old content would
    // already be gone.
    EXPECT_EQ(readFileText(dir.path() / "t.png"), "old");
    const auto forced = vtest::runTool({"thumbnail", "--force", "s.rle", "t.png"}, dir.path());
    EXPECT_EQ(forced.status, 0) << forced.err;
    // A PNG file starts with the byte 0x89 followed by the letters PNG, so the letters are at
    // offsets 1 to 3.
    EXPECT_EQ(readFileText(dir.path() / "t.png").substr(1, 3), "PNG");
}

// A dry run reads and converts every file and refuses what a real run
// would refuse, but leaves the folders as they were.
TEST(ToolManners, ADryRunWritesNothing) {
    vtest::TempDir dir;
    fs::create_directory(dir.path() / "in");
    writeSprite(dir.path() / "in" / "a.rle");
    writeSprite(dir.path() / "in" / "b.rle");
    // Two bytes are too short for a sprite, so one file of the three fails while the other two
    // still convert. That gives status 1 and the "2 converted, 1 failed" below.
    vtest::writeFile(dir.path() / "in" / "bad.rle", {'R', 'L'});
    const auto r = vtest::runTool({"decode", "in", "-o", "out", "--dry-run", "--json"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\"output\":\"out/a.png\""), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("bad.rle"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 converted, 1 failed (dry run: nothing written)"), std::string::npos) << r.err;
    // Even the output folder must not be created.
    EXPECT_FALSE(fs::exists(dir.path() / "out"));

    vtest::writePngFile(dir.path() / "p.png", vtest::sprite(3));
    // Encoding p.png without -o writes to p.rle, so this file stands in the way of the dry run
    // just as it would for a real one.
    vtest::writeFile(dir.path() / "p.rle", {'o', 'l', 'd'});
    const auto existing = vtest::runTool({"encode", "p.png", "-t", "9", "--dry-run"}, dir.path());
    EXPECT_EQ(existing.status, 1);
    EXPECT_EQ(existing.err, "vantrel: p.rle: already exists (use --force to overwrite)\n");
    const auto forced = vtest::runTool({"encode", "p.png", "-t", "9", "--dry-run", "--force"}, dir.path());
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(readFileText(dir.path() / "p.rle"), "old");
    // Counts the entries at the top level only; a leftover temporary file would make it 4.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 3);  // in, p.png, p.rle
}

TEST(ToolManners, SubFoldersLeftOutWithoutRecursionAreTold) {
    vtest::TempDir dir;
    fs::create_directories(dir.path() / "art" / "units");
    // This folder stays empty and is still counted among the two in the message.
    fs::create_directories(dir.path() / "art" / "items");
    writeSprite(dir.path() / "art" / "a.rle");
    writeSprite(dir.path() / "art" / "units" / "b.rle");
    const auto r = vtest::runTool({"info", "art"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "vantrel: art: 2 sub-folders not entered (-r descends into sub-folders)\n");
    // -q silences the note, while -r leaves no folder out and so has nothing to tell.
    EXPECT_EQ(vtest::runTool({"info", "art", "-q"}, dir.path()).err, "");
    EXPECT_EQ(vtest::runTool({"info", "art", "-r"}, dir.path()).err, "");
}

}  // namespace
