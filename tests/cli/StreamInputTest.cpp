// Inputs that can be read only once, named by path: a FIFO is read once,
// never opened for its header first, and gives what the same file gives.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

struct StreamCase {
    const char* name;
    const char* source;             // the file in src/ fed through a FIFO of its name
    std::vector<std::string> args;  // run on the FIFO, and on the file in src/
    const char* output;             // compared between the runs; nullptr: standard output
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class FifoInput : public testing::TestWithParam<StreamCase> {
protected:
    void SetUp() override {
        fs::create_directory(dir.path() / "src");
        vtest::writePngFile(dir.path() / "src/x.png", vtest::sprite(1));
        // A mask gives the palette team-colour entries, which info decodes for.
        vtest::writePngFile(dir.path() / "src/x.mask.png",
                            vtest::greyImage(16, 12, std::vector<std::uint8_t>(16 * 12, 90)));
        ASSERT_EQ(vtest::runTool({"encode", "src/x.png", "--type", "9"}, dir.path()).status, 0);
    }
    vtest::TempDir dir;
};

TEST_P(FifoInput, IsReadOnceAndGivesWhatTheFileGives) {
    const StreamCase& c = GetParam();
    const auto expected = vtest::runTool(c.args, dir.path() / "src");
    ASSERT_EQ(expected.status, 0) << expected.err;

    const std::string feed = "mkfifo " + std::string(c.source) + " && { cat src/" + c.source +
                             " > " + c.source + " & }";
    const auto r = vtest::runToolPiped(c.args, dir.path(), "> stdout.txt", feed, "timeout 30");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string out = c.output ? c.output : "stdout.txt";
    const auto fromFile = c.output ? vtest::readFile(dir.path() / "src" / c.output)
                                   : vtest::Bytes(expected.out.begin(), expected.out.end());
    EXPECT_EQ(vtest::readFile(dir.path() / out), fromFile);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FifoInput,
    testing::Values(StreamCase{"decode", "x.rle", {"decode", "x.rle", "-o", "out.png"}, "out.png"},
                    StreamCase{"encode", "x.png", {"encode", "x.png", "--type", "9", "--no-mask", "-o", "out.rle"}, "out.rle"},
                    StreamCase{"info", "x.rle", {"info", "x.rle"}, nullptr}),
    [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
