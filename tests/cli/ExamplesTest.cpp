// The bundled examples are what their generator writes today, cover every
// store type, and decode.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "ToolRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Keys are bare file names, so the contents of two different folders can be compared. Subfolders
// and files with other extensions are left out.
std::map<std::string, vtest::Bytes> rleFiles(const fs::path& folder) {
    std::map<std::string, vtest::Bytes> files;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().extension() == ".rle")
            files[e.path().filename().string()] = vtest::readFile(e.path());
    return files;
}

TEST(Examples, AreWhatTheGeneratorWrites) {
    vtest::TempDir dir;
    // The command goes through the shell; the quotes keep a folder name with spaces as one
    // argument.
    const std::string command =
        std::string(VANTREL_EXAMPLES_GENERATOR) + " '" + dir.path().string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const auto fresh = rleFiles(dir.path());
    // Without this, two empty folders would compare as equal.
    EXPECT_FALSE(fresh.empty());
    // Missing, extra and changed files all make the maps differ. Comparing inside EXPECT_TRUE
    // keeps the raw file bytes out of the failure text.
    EXPECT_TRUE(fresh == rleFiles(VANTREL_EXAMPLES_DIR))
        << "regenerate them: vantrel_examples examples";
}

TEST(Examples, CoverEveryStoreTypeAndDecode) {
    vtest::TempDir dir;
    const auto info = vtest::runTool({"info", VANTREL_EXAMPLES_DIR}, dir.path());
    ASSERT_EQ(info.status, 0) << info.err;
    std::set<std::string> types;
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
        // The text searched for is 7 characters long, so at + 7 is the type digit: in "cut8.rle:
        // 4x2, type 8" it starts at 13 and the digit is at 20.
        const auto at = line.find(", type ");
        ASSERT_NE(at, std::string::npos) << line;
        types.insert(line.substr(at + 7, 1));
    }
    EXPECT_EQ(types, (std::set<std::string>{"1", "3", "6", "7", "8", "9"}));

    const auto decoded =
        vtest::runTool({"decode", "-q", VANTREL_EXAMPLES_DIR, "-o", "png"}, dir.path());
    EXPECT_EQ(decoded.status, 0) << decoded.err;
    EXPECT_TRUE(fs::exists(dir.path() / "png/gem.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "png/gem.mask.png"));
}

}  // namespace
