// Batches: folders with -r and -o, a bad file among good ones, and parallel
// runs that give the same files as a serial one.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Every file below a folder, by relative path, with its bytes.
std::map<std::string, vtest::Bytes> contents(const fs::path& folder) {
    std::map<std::string, vtest::Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = vtest::readFile(e.path());
    return files;
}

std::vector<std::string> names(const std::map<std::string, vtest::Bytes>& files) {
    std::vector<std::string> out;
    for (const auto& [name, bytes] : files) out.push_back(name);
    return out;
}

// sprites/a.png, sprites/b.png with b.mask.png, sprites/units/c.png ... e.png
void makeSpriteFolder(const fs::path& root) {
    fs::create_directories(root / "sprites/units");
    vtest::writePngFile(root / "sprites/a.png", vtest::sprite(1));
    vtest::writePngFile(root / "sprites/b.png", vtest::sprite(2));
    vtest::writePngFile(root / "sprites/b.mask.png",
                        vtest::greyImage(16, 12, std::vector<std::uint8_t>(16 * 12, 200)));
    for (int i = 0; i < 3; ++i)
        vtest::writePngFile(root / "sprites/units" / (std::string(1, char('c' + i)) + ".png"),
                            vtest::sprite(10 + i, 300));
}

TEST(Batch, FolderKeepsItsStructureUnderTheOutputFolder) {
    vtest::TempDir dir;
    makeSpriteFolder(dir.path());
    const auto r = vtest::runTool(
        {"encode", "-r", "sprites", "--type", "9", "--quantize", "-o", "rle"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        names(contents(dir.path() / "rle")),
        (std::vector<std::string>{"a.rle", "b.rle", "units/c.rle", "units/d.rle", "units/e.rle"}));
    EXPECT_NE(r.err.find("5 converted, 0 failed"), std::string::npos) << r.err;

    const auto back = vtest::runTool({"decode", "-r", "rle", "-o", "png"}, dir.path());
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(names(contents(dir.path() / "png")),
              (std::vector<std::string>{"a.png", "b.mask.png", "b.png", "units/c.png",
                                        "units/d.png", "units/e.png"}));
}

TEST(Batch, WithoutRecursionOnlyTheFolderItselfIsRead) {
    vtest::TempDir dir;
    makeSpriteFolder(dir.path());
    const auto r = vtest::runTool({"encode", "sprites", "--type", "3"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.path() / "sprites/a.rle"));
    EXPECT_TRUE(fs::exists(dir.path() / "sprites/b.rle"));
    EXPECT_FALSE(fs::exists(dir.path() / "sprites/b.mask.rle"));
    EXPECT_FALSE(fs::exists(dir.path() / "sprites/units/c.rle"));
}

TEST(Batch, ABadFileFailsAloneAndTheRunEndsWithStatusOne) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "good1.png", vtest::sprite(1));
    vtest::writeFile(dir.path() / "broken.png", vtest::Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    vtest::writePngFile(dir.path() / "good2.png", vtest::sprite(2));
    const auto r = vtest::runTool(
        {"encode", "good1.png", "broken.png", "good2.png", "--type", "9", "-o", "out"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::exists(dir.path() / "out/good1.rle"));
    EXPECT_TRUE(fs::exists(dir.path() / "out/good2.rle"));
    EXPECT_FALSE(fs::exists(dir.path() / "out/broken.rle"));
    EXPECT_NE(r.err.find("vantrel: broken.png: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 converted, 1 failed"), std::string::npos) << r.err;
}

TEST(Batch, ParallelRunsWriteTheSameFilesAsASerialOne) {
    vtest::TempDir dir;
    makeSpriteFolder(dir.path());
    for (int i = 0; i < 12; ++i)
        vtest::writePngFile(dir.path() / "sprites" / ("x" + std::to_string(i) + ".png"),
                            vtest::sprite(20 + i, 200));
    for (const char* jobs : {"1", "4"}) {
        const std::string rle = std::string("rle-j") + jobs, png = std::string("png-j") + jobs;
        const auto e = vtest::runTool({"encode", "-r", "sprites", "--type", "9", "--quantize",
                                       "--dither", "-j", jobs, "-o", rle},
                                      dir.path());
        ASSERT_EQ(e.status, 0) << e.err;
        const auto d = vtest::runTool({"decode", "-r", rle, "-j", jobs, "-o", png}, dir.path());
        ASSERT_EQ(d.status, 0) << d.err;
    }
    EXPECT_EQ(contents(dir.path() / "rle-j1"), contents(dir.path() / "rle-j4"));
    EXPECT_EQ(contents(dir.path() / "png-j1"), contents(dir.path() / "png-j4"));
    EXPECT_EQ(contents(dir.path() / "rle-j1").size(), 17u);
}

}  // namespace
