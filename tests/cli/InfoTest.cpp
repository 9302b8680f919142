// vantrel info: one line per file, or one JSON object per line with --json.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sstream>
#include <string>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace {

// Checks what info prints about encoded files, as text and as JSON, and how it reports those it
// cannot read. Before each test the fixture encodes two sprites into its own temporary folder:
// a.rle as type 9 with a team-colour mask, b.rle as type 8 without one. The tests run info there,
// some adding broken or missing files, and compare exit status, standard output and standard
// error.
class Info : public testing::Test {
protected:
    void SetUp() override {
        vtest::writePngFile(dir.path() / "a.png", vtest::sprite(1));
        // encode finds this mask by its name beside a.png, with no --mask given. Its constant 90
        // is not zero, so a.rle really uses team colour.
        vtest::writePngFile(dir.path() / "a.mask.png",
                            vtest::greyImage(16, 12, std::vector<std::uint8_t>(16 * 12, 90)));
        vtest::writePngFile(dir.path() / "b.png", vtest::sprite(2));
        // A failed ASSERT in SetUp makes the framework skip the test body, so no test runs on a
        // missing file.
        ASSERT_EQ(vtest::runTool({"encode", "a.png", "--type", "9"}, dir.path()).status, 0);
        ASSERT_EQ(vtest::runTool({"encode", "b.png", "--type", "8"}, dir.path()).status, 0);
    }
    vtest::TempDir dir;
};

TEST_F(Info, PrintsOneLinePerFileInInputOrder) {
    // b comes before a, so output sorted by name would fail.
    const auto r = vtest::runTool({"info", "b.rle", "a.rle"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "b.rle: 16x12, type 8 (16 bpp + alpha), no team colour\n"
              "a.rle: 16x12, type 9 (paletted 32 bit, 256 colors + team color), team colour\n");
}

TEST_F(Info, JsonGivesOneObjectPerLine) {
    // The quotes in the name must be escaped in the JSON, and two bytes are too few for a header,
    // so this file fails.
    vtest::writeFile(dir.path() / "bad \"name\".rle", vtest::Bytes{'R', 'L'});
    const auto r =
        vtest::runTool({"info", "--json", "a.rle", "b.rle", "bad \"name\".rle"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vantrel: bad \"name\".rle: "), std::string::npos) << r.err;

    std::istringstream lines(r.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);)
        objects.push_back(nlohmann::json::parse(line));
    // The failed file gets an object too, with an error in place of the description, so objects
    // still pair up with the arguments.
    ASSERT_EQ(objects.size(), 3u) << r.out;
    // Comparing the whole object also catches a key added or dropped; the order of keys does not
    // matter.
    EXPECT_EQ(objects[0],
              nlohmann::json({{"path", "a.rle"},
                              {"width", 16},
                              {"height", 12},
                              {"description", "type 9 (paletted 32 bit, 256 colors + team color)"},
                              {"mask_plane", true},
                              {"mask", true},
                              {"store_type", 9},
                              {"palette_depth", 32},
                              {"color_count", 256},
                              {"has_team_color", true}}));
    EXPECT_EQ(objects[1]["description"], "type 8 (16 bpp + alpha)");
    EXPECT_EQ(objects[1]["mask_plane"], false);
    EXPECT_EQ(objects[1]["mask"], false);
    EXPECT_EQ(objects[2]["path"], "bad \"name\".rle");
    EXPECT_EQ(objects[2]["error"].get<std::string>().rfind("bad \"name\".rle: ", 0), 0u);
}

TEST_F(Info, EveryFailureNamesItsFile) {
    vtest::Bytes empty = {'R', 'L'};  // a valid header of a 0 by 0 picture
    // Four 32-bit fields and one of 16 bits follow the two letters, 2 + 16 + 2 = 20 bytes, the
    // full header. Only the fourth field is not 0.
    for (int field = 0; field < 4; ++field) vtest::appendLe32(empty, field == 3 ? 3 : 0);
    vtest::appendLe16(empty, 0);
    vtest::writeFile(dir.path() / "empty.rle", empty);
    vtest::writeFile(dir.path() / "short.rle", vtest::Bytes{'R', 'L', 0});
    // Runs a single job, as the loop below expects the error lines in the order of the arguments.
    // a.rle comes last to show that earlier failures do not stop the run.
    const auto r = vtest::runTool(
        {"info", "-j", "1", "empty.rle", "short.rle", "missing.rle", "a.rle"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out.rfind("a.rle: ", 0), 0u) << r.out;
    std::istringstream lines(r.err);
    std::string line;
    for (const char* name : {"empty.rle", "short.rle", "missing.rle"}) {
        ASSERT_TRUE(std::getline(lines, line));
        // rfind from position 0 matches only at the start of the line, so this tests the prefix
        // and leaves the reason open.
        EXPECT_EQ(line.rfind(std::string("vantrel: ") + name + ": ", 0), 0u) << line;
    }
}

// info probes files by path through the library; what it cannot open it
// reports with the reason, as every other command does.
TEST_F(Info, SaysWhyAFileCannotBeReadAsDecodeDoes) {
    for (const char* command : {"info", "decode"}) {
        const auto r = vtest::runTool({command, "missing.rle"}, dir.path());
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, "vantrel: missing.rle: cannot read (No such file or directory)\n") << command;
    }
}

TEST_F(Info, ReadsStandardInput) {
    const auto bytes = vtest::readFile(dir.path() / "a.rle");
    // Built from iterators, the string keeps the zero bytes of the binary file, where a C string
    // would end at the first.
    const auto r =
        vtest::runTool({"info", "-"}, dir.path(), std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "<stdin>: 16x12, type 9 (paletted 32 bit, 256 colors + team color), team colour\n");
}

}  // namespace
