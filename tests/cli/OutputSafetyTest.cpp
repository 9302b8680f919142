// The user's files: existing outputs stay unless --force, and a conversion
// that fails leaves neither a partial output nor a temporary file behind.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct Conversion {
    const char* name;
    std::vector<std::string> args;
    const char* output;
};

const Conversion conversions[] = {
    {"encode", {"encode", "sprite.png", "--type", "3"}, "sprite.rle"},
    {"decode", {"decode", "ready.rle"}, "ready.png"},
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

class ExistingOutput : public testing::TestWithParam<Conversion> {
protected:
    void SetUp() override {
        vtest::writePngFile(dir.path() / "sprite.png", vtest::sprite(3));
        ASSERT_EQ(
            vtest::runTool({"encode", "sprite.png", "--type", "3", "-o", "ready.rle"}, dir.path())
                .status,
            0);
    }
    vtest::TempDir dir;
};

TEST_P(ExistingOutput, IsKeptWithoutForceAndReplacedWithIt) {
    const Conversion& c = GetParam();
    const fs::path output = dir.path() / c.output;
    const vtest::Bytes mine = {'m', 'i', 'n', 'e'};
    vtest::writeFile(output, mine);

    const auto refused = vtest::runTool(c.args, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(std::string("vantrel: ") + c.output + ": already exists"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(vtest::readFile(output), mine);

    auto forced = c.args;
    forced.push_back("--force");
    const auto replaced = vtest::runTool(forced, dir.path());
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    EXPECT_NE(vtest::readFile(output), mine);
}

INSTANTIATE_TEST_SUITE_P(Commands, ExistingOutput, testing::ValuesIn(conversions),
                         [](const testing::TestParamInfo<Conversion>& info) {
                             return std::string(info.param.name);
                         });

// 300 colours cannot go into an exact palette: the writer fails after it
// has begun the file. The user's old output and the folder stay as they were.
TEST(FailedConversion, LeavesNoPartialOutputOrTemporaryFile) {
    vtest::TempDir dir;
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t i = 0; i < 300; ++i)
        rgba.insert(rgba.end(),
                    {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8), 7, 255});
    vtest::writePngFile(dir.path() / "many.png", vtest::rgbaImage(20, 15, rgba));
    const auto fresh = vtest::runTool({"encode", "many.png", "--type", "9"}, dir.path());
    EXPECT_EQ(fresh.status, 1);
    EXPECT_NE(fresh.err.find("vantrel: many.png: Too many colors in image"), std::string::npos)
        << fresh.err;
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"many.png"});

    const vtest::Bytes old = {'o', 'l', 'd'};
    vtest::writeFile(dir.path() / "many.rle", old);
    const auto forced =
        vtest::runTool({"encode", "many.png", "--type", "9", "--force"}, dir.path());
    EXPECT_EQ(forced.status, 1);
    EXPECT_EQ(vtest::readFile(dir.path() / "many.rle"), old);
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"many.png", "many.rle"}));
}

}  // namespace
