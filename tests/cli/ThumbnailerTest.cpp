// desktop/vantrel.thumbnailer run the way a file manager runs it: its Exec
// line split into words, %s, %i and %o each replaced by one argument.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Bombs.h"
#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Address space limits stop sanitizer builds, which reserve terabytes.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif

std::string entry(const std::string& key) {
    std::ifstream in(std::string(VANTREL_DESKTOP_DIR) + "/vantrel.thumbnailer");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// The Exec line's words after the program, with the desktop's substitutions.
std::vector<std::string> execArguments(const std::string& size, const std::string& in,
                                       const std::string& out) {
    std::istringstream words(entry("Exec"));
    std::vector<std::string> args;
    std::string word;
    words >> word;
    EXPECT_EQ(word, "vantrel");
    while (words >> word)
        args.push_back(word == "%s" ? size : word == "%i" ? in : word == "%o" ? out : word);
    return args;
}

// A wide opaque sprite of the given size, written as a type 8 RLE file.
void wideSprite(const fs::path& dir, const std::string& name, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> rgba;
    for (std::uint32_t i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(), {static_cast<std::uint8_t>(i * 8), 120, 200, 255});
    vtest::writePngFile(dir / (name + ".png"), vtest::rgbaImage(w, h, rgba));
    ASSERT_EQ(vtest::runTool({"encode", name + ".png", "-t", "8"}, dir).status, 0);
}

TEST(Thumbnailer, EntryNamesTheToolAndTheMimeType) {
    EXPECT_EQ(entry("TryExec"), "vantrel");
    EXPECT_EQ(entry("MimeType"), "image/x-vantrel-rle;");
}

struct Fit {
    std::uint32_t width, height;
    const char* size;
    std::uint32_t wantWidth, wantHeight;
};

TEST(Thumbnailer, ExecLineWritesAPngNoLargerThanTheSize) {
    const Fit fits[] = {
        {100, 20, "50", 50, 10},  // scaled down, proportions kept
        {20, 100, "64", 13, 64},
        {30, 30, "128", 30, 30},  // small sprites stay as they are
        {300, 1, "16", 16, 1},    // never thinner than a pixel
    };
    for (const Fit& f : fits) {
        vtest::TempDir dir;
        wideSprite(dir.path(), "my sprite", f.width, f.height);
        const fs::path out = dir.path() / "thumb dir" / "t.png";
        fs::create_directory(out.parent_path());
        const auto r = vtest::runTool(
            execArguments(f.size, (dir.path() / "my sprite.rle").string(), out.string()), "/");
        ASSERT_EQ(r.status, 0) << r.err;
        const auto png = vtest::readPngFile(out);
        EXPECT_EQ(png.width, f.wantWidth) << f.width << "x" << f.height;
        EXPECT_EQ(png.height, f.wantHeight) << f.width << "x" << f.height;
    }
}

TEST(Thumbnailer, AveragesByOpacitySoEdgesKeepTheirColour) {
    vtest::TempDir dir;
    // Two by one: a red opaque pixel and a transparent one become one pixel
    // of red at half opacity, not dark red.
    vtest::writePngFile(dir.path() / "e.png", vtest::rgbaImage(2, 1, {255, 0, 0, 255, 0, 0, 0, 0}));
    ASSERT_EQ(vtest::runTool({"encode", "e.png", "-t", "8"}, dir.path()).status, 0);
    ASSERT_EQ(vtest::runTool({"thumbnail", "-s", "1", "e.rle", "t.png"}, dir.path()).status, 0);
    EXPECT_EQ(vtest::readPngFile(dir.path() / "t.png").pixels,
              (std::vector<std::uint8_t>{255, 0, 0, 128}));
}

TEST(Thumbnailer, ABrokenFileFailsAndWritesNothing) {
    vtest::TempDir dir;
    vtest::writeFile(dir.path() / "bad.rle", {'R', 'L', 0, 0});
    const auto r = vtest::runTool({"thumbnail", "-s", "64", "bad.rle", "t.png"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("vantrel: bad.rle: ", 0), 0u) << r.err;
    EXPECT_FALSE(fs::exists(dir.path() / "t.png"));
}

// The thumbnail replaces its target unasked, but never the sprite itself,
// named twice or through a link.
TEST(Thumbnailer, NeverReplacesTheSpriteItReads) {
    vtest::TempDir dir;
    wideSprite(dir.path(), "w", 300, 20);
    fs::create_symlink("w.rle", dir.path() / "link.rle");
    const auto sprite = vtest::readFile(dir.path() / "w.rle");
    for (const std::string target : {"w.rle", "./w.rle", "link.rle"}) {
        const auto r = vtest::runTool(execArguments("64", "w.rle", target), dir.path());
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_EQ(r.err, "vantrel: " + target + ": is the RLE file being read, not replaced\n");
        EXPECT_EQ(vtest::readFile(dir.path() / "w.rle"), sprite) << target;
        EXPECT_TRUE(fs::is_symlink(dir.path() / "link.rle"));
    }
}



// File managers pass names as they are: a sprite whose name starts with a
// dash is a file, not an option.
TEST(Thumbnailer, ANameThatStartsWithADashIsAFile) {
    vtest::TempDir dir;
    wideSprite(dir.path(), "w", 30, 20);
    fs::rename(dir.path() / "w.rle", dir.path() / "-q.rle");
    const auto r = vtest::runTool(execArguments("16", "-q.rle", "-t.png"), dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(vtest::readPngFile(dir.path() / "-t.png").width, 16u);
}

// File managers thumbnail every file of a folder they show: a 1.3 MB
// sprite of 13000 x 13000 pixels is thumbnailed in 300 MB of address space,
// where decoding it whole takes 845 MB.
TEST(Thumbnailer, AHugeSpriteIsThumbnailedInLittleMemory) {
    if (sanitized) GTEST_SKIP() << "needs an address space limit";
    vtest::TempDir dir;
    vtest::writeFile(dir.path() / "huge.rle", vtest::rleSquareBomb(13000));
    std::vector<std::string> args = execArguments("256", "huge.rle", "t.png");
    const auto r = vtest::runToolPiped(args, dir.path(), "", "ulimit -v 300000");
    ASSERT_EQ(r.status, 0) << r.err;
    const auto png = vtest::readPngFile(dir.path() / "t.png");
    ASSERT_EQ(png.width, 256u);
    ASSERT_EQ(png.height, 256u);
    // Only the last column of the sprite is opaque, and it is red.
    for (std::uint32_t y = 0; y < png.height; ++y) {
        const std::uint8_t* last = &png.pixels[(y * 256 + 255) * 4];
        EXPECT_EQ(std::vector<std::uint8_t>(last, last + 3), (std::vector<std::uint8_t>{255, 0, 0})) << y;
        EXPECT_GT(last[3], 0) << y;
        EXPECT_EQ(png.pixels[(y * 256 + 254) * 4 + 3], 0) << y;
    }
}

}  // namespace
