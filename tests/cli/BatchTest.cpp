// Batches: folders with -r and -o, a bad file among good ones, parallel
// runs that give the same files as a serial one, links in the tree, and
// folders that cannot be read.

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <string>

#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Every file below a folder, by relative path, with its bytes.
std::map<std::string, vtest::Bytes> contents(const fs::path& folder) {
    // The map sorts by path, so two folders compare equal whatever order the directory iterator
    // visits them in. Folders themselves leave no entry, so an empty one goes unnoticed.
    std::map<std::string, vtest::Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            files[fs::relative(e.path(), folder).string()] = vtest::readFile(e.path());
    return files;
}

// The names come out in the map's byte order, so expected lists must be sorted the same way:
// "b.mask.png" stands before "b.png" because 'm' is less than 'p'.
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
    // The letters are 'c' + i, giving c, d and e; with a and b the tree holds five pictures and
    // one mask.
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
    // Six PNG files went in, but the mask belongs to b.png and is not counted as a picture of its
    // own.
    EXPECT_NE(r.err.find("5 converted, 0 failed"), std::string::npos) << r.err;

    const auto back = vtest::runTool({"decode", "-r", "rle", "-o", "png"}, dir.path());
    ASSERT_EQ(back.status, 0) << back.err;
    // Only b was encoded with a mask, so only b gets a mask file back.
    EXPECT_EQ(names(contents(dir.path() / "png")),
              (std::vector<std::string>{"a.png", "b.mask.png", "b.png", "units/c.png",
                                        "units/d.png", "units/e.png"}));
}

TEST(Batch, WithoutRecursionOnlyTheFolderItselfIsRead) {
    vtest::TempDir dir;
    makeSpriteFolder(dir.path());
    // With no -o given, the results are expected next to their inputs.
    const auto r = vtest::runTool({"encode", "sprites", "--type", "3"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir.path() / "sprites/a.rle"));
    EXPECT_TRUE(fs::exists(dir.path() / "sprites/b.rle"));
    // Even when a folder is listed without -r, the mask must not be taken for a picture.
    EXPECT_FALSE(fs::exists(dir.path() / "sprites/b.mask.rle"));
    EXPECT_FALSE(fs::exists(dir.path() / "sprites/units/c.rle"));
}

TEST(Batch, ABadFileFailsAloneAndTheRunEndsWithStatusOne) {
    vtest::TempDir dir;
    vtest::writePngFile(dir.path() / "good1.png", vtest::sprite(1));
    // The file begins like a PNG but ends after seven bytes, short of the eight-byte signature. It
    // is named between two good files, so good2.png shows that the run carries on after a failure.
    vtest::writeFile(dir.path() / "broken.png", vtest::Bytes{0x89, 'P', 'N', 'G', 1, 2, 3});
    vtest::writePngFile(dir.path() / "good2.png", vtest::sprite(2));
    const auto r = vtest::runTool(
        {"encode", "good1.png", "broken.png", "good2.png", "--type", "9", "-o", "out"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::exists(dir.path() / "out/good1.rle"));
    EXPECT_TRUE(fs::exists(dir.path() / "out/good2.rle"));
    // A failed input must leave no output behind, not even a partial one.
    EXPECT_FALSE(fs::exists(dir.path() / "out/broken.rle"));
    EXPECT_NE(r.err.find("vantrel: broken.png: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 converted, 1 failed"), std::string::npos) << r.err;
}

TEST(Batch, ParallelRunsWriteTheSameFilesAsASerialOne) {
    vtest::TempDir dir;
    makeSpriteFolder(dir.path());
    for (int i = 0; i < 12; ++i)
        vtest::writePngFile(dir.path() / "sprites" / std::string("x").append(std::to_string(i)).append(".png"),
                            vtest::sprite(20 + i, 200));
    // Each job count gets its own output folders, and decoding reads the files written with that
    // same count, so both directions are compared.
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
    // Five pictures from makeSpriteFolder plus the twelve added here make 17. Without this count,
    // two runs that lost the same files would still compare equal.
    EXPECT_EQ(contents(dir.path() / "rle-j1").size(), 17u);
}

// A link in the tree to a file elsewhere: its output goes under the link's
// own name inside -o, never beside the link's target, even with --force.
TEST(Batch, ALinkedFileGivesItsOutputUnderTheLinksName) {
    vtest::TempDir dir;
    fs::create_directories(dir.path() / "game/images");
    fs::create_directories(dir.path() / "tree/units");
    vtest::writePngFile(dir.path() / "game/images/hero.png", vtest::sprite(4));
    const vtest::Bytes theirs = {'g', 'a', 'm', 'e'};
    // This file sits exactly where the output would land if its path were built from the link's
    // target. Its marker bytes reveal any overwrite.
    vtest::writeFile(dir.path() / "game/images/hero.rle", theirs);
    // A relative link target is resolved from the folder holding the link, so the two ".." steps
    // lead from tree/units back to the temporary folder.
    fs::create_symlink("../../game/images/hero.png", dir.path() / "tree/units/link.png");

    // --force matters here: without it, an untouched hero.rle could merely mean that the tool
    // refused to replace an existing file.
    const auto e = vtest::runTool({"encode", "-r", "tree", "--type", "3", "-o", "out", "--force"},
                                  dir.path());
    ASSERT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(names(contents(dir.path() / "out")), std::vector<std::string>{"units/link.rle"});
    EXPECT_EQ(vtest::readFile(dir.path() / "game/images/hero.rle"), theirs);

    // Decoding needs a valid file, so the one just encoded is reused as the target of the second
    // link, with marker bytes beside it as hero2.png.
    fs::copy_file(dir.path() / "out/units/link.rle", dir.path() / "game/images/hero2.rle");
    vtest::writeFile(dir.path() / "game/images/hero2.png", theirs);
    fs::create_symlink("../../game/images/hero2.rle", dir.path() / "tree/units/link2.rle");
    const auto d = vtest::runTool({"decode", "-r", "tree", "-o", "png", "--force"}, dir.path());
    ASSERT_EQ(d.status, 0) << d.err;
    // The tree still contains link.png from the first half; decoding must pass over it and convert
    // only the RLE link.
    EXPECT_EQ(names(contents(dir.path() / "png")), std::vector<std::string>{"units/link2.png"});
    EXPECT_EQ(vtest::readFile(dir.path() / "game/images/hero2.png"), theirs);
}

// root reads every folder; the tool then runs as nobody.
TEST(Batch, AnUnreadableFolderFailsAloneAndTheRestIsConverted) {
    vtest::TempDir dir;
    fs::create_directories(dir.path() / "tree/locked");
    vtest::writePngFile(dir.path() / "tree/a.png", vtest::sprite(1));
    vtest::writePngFile(dir.path() / "tree/locked/b.png", vtest::sprite(2));
    vtest::writePngFile(dir.path() / "tree/z.png", vtest::sprite(3));
    // The folder is locked only after b.png has been written into it, since nothing can be created
    // there afterwards.
    fs::permissions(dir.path() / "tree/locked", fs::perms::none);
    // The tool may run under another user ID, which must be able to enter this folder and create
    // out in it.
    fs::permissions(dir.path(), fs::perms::all);
    const std::string as =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
    const auto r = vtest::runToolPiped({"encode", "-r", "tree", "--type", "3", "-o", "out"},
                                       dir.path(), "", "true", as);
    // Access is restored before the checks, because a folder with entries cannot be emptied and
    // removed while it is closed to its owner.
    fs::permissions(dir.path() / "tree/locked", fs::perms::owner_all);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("vantrel: tree/locked: cannot read folder (Permission denied)"),
              std::string::npos)
        << r.err;
    // a.png and z.png lie on either side of locked by name, so both outputs are needed to show
    // that the walk went on past it.
    EXPECT_EQ(names(contents(dir.path() / "out")), (std::vector<std::string>{"a.rle", "z.rle"}));
    // The one failure is the folder itself; b.png inside it is never seen and so not counted.
    EXPECT_NE(r.err.find("2 converted, 1 failed"), std::string::npos) << r.err;
}

// A walk that held one open folder per level ran out of descriptors here.
TEST(Batch, ADeepTreeIsWalkedWithFewDescriptors) {
    vtest::TempDir dir;
    fs::path folder = dir.path() / "deep";
    std::vector<std::string> expected;
    std::string relative;
    // Builds one level per pass with a picture in each: level 0 expects "s.rle", level 2
    // "d/d/s.rle", and the last has 39 folders named d above its file.
    for (int level = 0; level < 40; ++level) {
        fs::create_directories(folder);
        vtest::writePngFile(folder / "s.png", vtest::sprite(static_cast<std::uint32_t>(level)));
        expected.push_back(relative + "s.rle");
        folder /= "d";
        relative += "d/";
    }
    // The list was built from the top down, but "d/" sorts before "s", so the deepest file comes
    // first in the map's order.
    std::sort(expected.begin(), expected.end());
    // The limit of 24 descriptors is below the 40 levels, so the walk has to close folders as it
    // descends to reach the last picture.
    const auto r = vtest::runToolPiped(
        {"encode", "-r", "deep", "--type", "3", "-j", "1", "-o", "out"}, dir.path(), "",
        "ulimit -n 24");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names(contents(dir.path() / "out")), expected);
}

}  // namespace
