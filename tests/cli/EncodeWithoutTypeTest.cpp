// encode without -t: each PNG's store type and palette depth from the
// Description that decode wrote into it, else type 9 with a 32-bit palette;
// -v and --json say which.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Drives the command-line tool end to end to check which store type and palette depth encode
// settles on when none is named. One test sends a whole folder through decode and encode and
// compares the result with the source. The parameterised one writes a PNG with a chosen
// Description, then checks the choice in the JSON on standard output, the note on standard error
// and what info reads from the encoded file. jsonLines parses output line by line and throws on a
// line that is not JSON; kinds builds on it to reduce a folder to comparable pairs.
std::vector<nlohmann::json> jsonLines(const std::string& out) {
    std::istringstream lines(out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
    return objects;
}

// store type and palette depth of every file info reads, by file name.
std::map<std::string, std::pair<int, int>> kinds(const fs::path& folder, const fs::path& cwd) {
    // Keyed by bare file name, so the maps of two different folders are equal when their files
    // have the same names and kinds.
    std::map<std::string, std::pair<int, int>> found;
    for (const auto& o : jsonLines(vtest::runTool({"info", "--json", folder.string()}, cwd).out))
        found[fs::path(o["path"].get<std::string>()).filename().string()] = {o["store_type"], o["palette_depth"]};
    return found;
}

// A decoded folder of every store type and both palette depths encodes
// back without a flag, each file as the type it was, to the same bytes as
// naming that type.
TEST(EncodeWithoutType, ADecodedFolderEncodesBackAsItsOwnTypes) {
    vtest::TempDir dir;
    ASSERT_EQ(vtest::runTool({"decode", "-q", VANTREL_EXAMPLES_DIR, "-o", "png"}, dir.path()).status, 0);
    const auto r = vtest::runTool({"encode", "png", "-o", "rle", "--json"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const auto original = kinds(VANTREL_EXAMPLES_DIR, dir.path());
    EXPECT_EQ(kinds(dir.path() / "rle", dir.path()), original);
    // The kinds alone would not prove that the Description was used: a type 9 file with a 32-bit
    // palette comes out the same from the default.
    for (const auto& o : jsonLines(r.out)) EXPECT_EQ(o["type_from"], "description") << o.dump();

    for (const auto& [name, kind] : original) {
        const std::string stem = fs::path(name).stem().string();
        // A file without a palette has depth 0, which is replaced by 32 here: a type 8 file,
        // listed as (8, 0), runs with -t 8 --palette-depth 32. The output lands beside the rle
        // folder, not in it, so it does not overwrite the file it is compared with.
        const auto named = vtest::runTool({"encode", "png/" + stem + ".png", "-t", std::to_string(kind.first),
                                           "--palette-depth", std::to_string(kind.second ? kind.second : 32),
                                           "-o", stem + ".rle", "-q"},
                                          dir.path());
        ASSERT_EQ(named.status, 0) << named.err;
        EXPECT_EQ(vtest::readFile(dir.path() / (stem + ".rle")), vtest::readFile(dir.path() / "rle" / name))
            << name;
    }
}

struct Case {
    const char* name;
    std::string description;       // of the PNG; empty: none
    std::vector<std::string> options;
    // What both the JSON and info must report; depth is 0 for a type without a palette.
    int type, depth;
    std::string from;
    std::string note;  // what -v says, when it says something
};

class TypeChoice : public testing::TestWithParam<Case> {};

TEST_P(TypeChoice, ComesFromTheOptionTheDescriptionOrTheDefault) {
    const Case& c = GetParam();
    vtest::TempDir dir;
    cli::PngImage image = vtest::sprite(4);
    image.description = c.description;
    vtest::writePngFile(dir.path() / "s.png", image);
    std::vector<std::string> args{"encode", "s.png", "--json", "-v"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = vtest::runTool(args, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    // The whole of standard output must be one JSON value, so a -v note printed there instead of
    // on standard error would make the parse throw.
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["store_type"], c.type);
    EXPECT_EQ(json["palette_depth"], c.depth);
    EXPECT_EQ(json["type_from"], c.from);
    if (c.note.empty())
        EXPECT_EQ(r.err.find("s.png: type"), std::string::npos) << r.err;
    else
        EXPECT_NE(r.err.find("vantrel: s.png: " + c.note + "\n"), std::string::npos) << r.err;
    // Asks the file itself through info, since the JSON above only tells what encode claims to
    // have written.
    EXPECT_EQ(kinds(dir.path() / "s.rle", dir.path()).at("s.rle"), std::make_pair(c.type, c.depth));
}

const std::string the16BitDescription = "type 1 (paletted 16 bit, 256 colors)";

// "type 33" begins with the valid type 3 and must not be taken for it, so it falls back to 9 and
// 32 like type 12. Type and depth are chosen separately: with --palette-depth 32 on the 16-bit
// Description the type stays 1, the depth becomes 32 and type_from is still "description".
INSTANTIATE_TEST_SUITE_P(
    EncodeWithoutType, TypeChoice,
    testing::Values(
        Case{"NoDescription", "", {}, 9, 32, "default",
             "type 9, 32-bit palette, the default without -t (no Description from vantrel decode)"},
        Case{"SomeoneElsesDescription", "A sunset over the sea", {}, 9, 32, "default",
             "type 9, 32-bit palette, the default without -t (no Description from vantrel decode)"},
        Case{"AnUnknownType", "type 12 (paletted 16 bit, 256 colors)", {}, 9, 32, "default", "type 9, 32-bit palette, the default without -t (no Description from vantrel decode)"},
        Case{"ANumberThatOnlyStartsLikeOne", "type 33", {}, 9, 32, "default", "type 9, 32-bit palette, the default without -t (no Description from vantrel decode)"},
        Case{"Type8", "type 8 (16 bpp + alpha)", {}, 8, 0, "description",
             "type 8, as its Description says (-t chooses another)"},
        Case{"A16BitPalette", the16BitDescription, {}, 1, 16, "description",
             "type 1, 16-bit palette, as its Description says (-t chooses another)"},
        Case{"TheOptionWins", the16BitDescription, {"-t", "9"}, 9, 32, "option", ""},
        Case{"TheDepthOptionWins", the16BitDescription, {"--palette-depth", "32"}, 1, 32, "description",
             "type 1, 32-bit palette, as its Description says (-t chooses another)"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(EncodeWithoutType, TheHelpSaysWhatHappensWithoutT) {
    vtest::TempDir dir;
    const auto help = vtest::runTool({"encode", "--help"}, dir.path());
    EXPECT_NE(help.out.find("Without it, each PNG's own"), std::string::npos) << help.out;
    // This is how the help would list -t if it were a required option.
    EXPECT_EQ(help.out.find("-t,--type INT:{1,3,6,7,8,9} REQUIRED"), std::string::npos) << help.out;
}

}  // namespace
