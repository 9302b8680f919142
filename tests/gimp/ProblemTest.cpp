// Broken files and impossible exports end in a message that GIMP shows, and
// the plug-in never crashes; GIMP finds the plug-in by extension and by the
// file's first bytes.

#include <gtest/gtest.h>

#include <memory>

#include "Bombs.h"
#include "Examples.h"
#include "GimpBatch.h"
#include "PngFixtures.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Runs GIMP once, in batch mode, over a set of broken files, impossible exports and oddly named
// sprites, then lets each test look at what that run left behind. The suite's setup writes the
// input files, collects one Scheme call per case and starts GIMP last. The calls leave a facts
// file per case in a shared temporary directory, and the tests read these back by case name
// together with the saved log. A new case therefore needs both a batch line in the setup and a
// test that reads its facts.
struct BrokenFile {
    std::string name;
    vtest::Bytes bytes;
    std::string message;
};

vtest::Bytes gem() { return vtest::readFile(vtest::examplePath("gem")); }

// Takes the bytes by value, so the caller's copy stays whole and one sprite can serve several
// cases. An offset past the end throws instead of growing the file.
vtest::Bytes changed(vtest::Bytes bytes, std::size_t at, std::uint8_t value) {
    bytes.at(at) = value;
    return bytes;
}

std::vector<BrokenFile> brokenFiles() {
    const vtest::Bytes file = gem();
    // A bare 20-byte header: the signature, zeros for the sizes, and store type 3 at offset 14,
    // the same byte that UnknownStoreType changes. The type has to be a known one, or the file
    // would be refused for that and not for having no pixels.
    const vtest::Bytes empty{'R', 'L', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
    return {
        {"Truncated", vtest::Bytes(file.begin(), file.begin() + 1100), "Unexpected end of file."},
        {"HeaderOnly", vtest::Bytes(file.begin(), file.begin() + 12), "Invalid RLE file."},
        {"NotRle", changed(file, 0, 'X'), "Invalid RLE file."},
        {"UnknownStoreType", changed(file, 14, 5), "Unknown store type."},
        {"Empty", empty, "The sprite has no pixels; GIMP cannot open an empty image."},
    };
}

// The name becomes the file name of both the sprite and the facts, in the same directory as the
// broken files. It must differ from every BrokenFile name, or one case would overwrite the other's
// results.
struct BadExport {
    std::string name;
    std::string arguments;  // store type, palette depth, palette mode, dither
    std::string message;
};

// Each of the first three rows spoils one value of the valid set "9 32 0 0". TooManyColours keeps
// that set as it is: there the 400-colour picture is what fails, because mode 0 allows no
// quantizing.
const BadExport kBadExports[] = {
    {"StoreType4", "4 32 0 0", "The store type must be 1, 3, 6, 7, 8 or 9."},
    {"Depth24", "9 24 0 0", "The palette depth must be 16 or 32."},
    {"PaletteMode9", "9 32 9 0",
     "The palette mode must be 0 (exact), 1 (quantize), 2 (octree) or 3 (automatic)."},
    {"TooManyColours", "9 32 0 0",
     "Too many colors in image: full color quantization is needed. An exact palette holds at most "
     "256 colours"},
};

class GimpProblem : public ::testing::Test {
protected:
    // googletest calls this once before the first test of the suite, so all tests share one GIMP
    // run. Nothing runs while the batch is being collected, so the order that matters is that
    // every input file exists before runGimp.
    static void SetUpTestSuite() {
        dir_ = std::make_unique<vtest::TempDir>();
        const auto& root = dir_->path();
        std::vector<std::string> batch;
        for (const auto& broken : brokenFiles()) {
            const auto file = root / (broken.name + ".rle");
            vtest::writeFile(file, broken.bytes);
            batch.push_back("(vt-open file-vantrel-load " + vtest::scheme(file) + " " +
                            vtest::scheme(root / "unused.png") + " " +
                            vtest::scheme(root / "unused.mask.png") + " " +
                            vtest::scheme(root / (broken.name + ".facts")) + ")");
            // The thumbnail call gets the same file but its own facts name, so that it does not
            // replace the result of opening it.
            batch.push_back("(vt-thumbnail " + vtest::scheme(file) + " 128 " +
                            vtest::scheme(root / (broken.name + ".thumb.facts")) + ")");
        }
        // 400 colours: more than an exact palette holds.
        std::vector<std::uint8_t> colours;
        // The steps of 12 keep the colours distinct and inside a byte: the largest value is 19 *
        // 12 = 228.
        for (unsigned y = 0; y < 20; ++y)
            for (unsigned x = 0; x < 20; ++x)
                colours.insert(colours.end(),
                               {std::uint8_t(x * 12), std::uint8_t(y * 12), 100, 255});
        vtest::writePngFile(root / "colours.png", vtest::rgbaImage(20, 20, colours));
        for (const auto& bad : kBadExports) {
            batch.push_back("(vt-export " + vtest::scheme(root / "colours.png") + " " +
                            vtest::scheme(root / (bad.name + ".rle")) + " " + bad.arguments + " " +
                            vtest::scheme(root / (bad.name + ".facts")) + ")");
        }
        // A device that takes no bytes: the system's reason reaches the message.
        batch.push_back("(vt-export " + vtest::scheme(vtest::examplePath("gem")) + " \"/dev/full\" 9 32 0 0 " +
                        vtest::scheme(root / "full.facts") + ")");
        // By extension, by the first bytes under another name, and a thumbnail.
        fs::copy_file(vtest::examplePath("gem"), root / "gem.sprite");
        // "RL" followed by what no RLE header holds.
        vtest::writeFile(root / "other.sprite",
                         vtest::Bytes{'R', 'L', 'E', ' ', 'n', 'o', 't', 'e', 's', ' ',
                                      'a', 'b', 'o', 'u', 't', ' ', 'r', 'u', 'n', 's'});
        batch.push_back("(vt-open gimp-file-load " + vtest::scheme(root / "other.sprite") + " " +
                        vtest::scheme(root / "other.png") + " " +
                        vtest::scheme(root / "other.mask.png") + " " +
                        vtest::scheme(root / "other.facts") + ")");
        for (const auto* name : {"by-extension", "by-magic"}) {
            // The comparison goes through std::string because name is a char pointer, and == on
            // two pointers would compare addresses.
            const auto file = name == std::string("by-extension") ? vtest::examplePath("gem")
                                                                  : root / "gem.sprite";
            batch.push_back("(vt-open gimp-file-load " + vtest::scheme(file) + " " +
                            vtest::scheme(root / (std::string(name) + ".png")) + " " +
                            vtest::scheme(root / (std::string(name) + ".mask.png")) + " " +
                            vtest::scheme(root / (std::string(name) + ".facts")) + ")");
        }
        batch.push_back("(vt-thumbnail " + vtest::scheme(vtest::examplePath("sky")) + " 128 " +
                        vtest::scheme(root / "sky.thumb.facts") + ")");
        vtest::writeFile(root / "huge.rle", vtest::rleSquareBomb(16000));
        batch.push_back("(vt-thumbnail " + vtest::scheme(root / "huge.rle") + " 128 " +
                        vtest::scheme(root / "huge.thumb.facts") + ")");
        // A name in Latin-1, not UTF-8, as old archives hold them: "cafe" with
        // an acute e.
        const auto latin1 = root / "caf\xe9 knight.rle";
        fs::copy_file(vtest::examplePath("gem"), latin1);
        // Placed ahead of the other calls, since it describes the image GIMP was started with and
        // the later calls open images of their own.
        batch.insert(batch.begin(), "(vt-describe-opened " + vtest::scheme(root / "latin1.png") +
                                        " " + vtest::scheme(root / "latin1.mask.png") + " " +
                                        vtest::scheme(root / "latin1.facts") + ")");
        log_ = vtest::runGimp(root, batch, {latin1});
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // Usable only between the suite's setup and teardown, while dir_ is set.
    static vtest::Facts facts(const std::string& name) {
        return vtest::readFacts(dir_->path() / (name + ".facts"));
    }

    // Static because googletest makes a new fixture object for each test, while the directory and
    // the log must outlast them all.
    static std::unique_ptr<vtest::TempDir> dir_;
    static std::string log_;
};

std::unique_ptr<vtest::TempDir> GimpProblem::dir_;
std::string GimpProblem::log_;

TEST_F(GimpProblem, BrokenFilesGiveTheirMessageToOpenAndThumbnail) {
    for (const auto& broken : brokenFiles()) {
        SCOPED_TRACE(broken.name);
        for (const auto& result : {facts(broken.name), facts(broken.name + ".thumb")}) {
            // Stops here when there is no error entry, because at() below would throw and hide the
            // log.
            ASSERT_EQ(result.count("error"), 1u) << log_;
            EXPECT_NE(result.at("error").find(broken.message), std::string::npos)
                << result.at("error");
        }
    }
}

TEST_F(GimpProblem, ImpossibleExportsGiveTheirMessageAndWriteNothing) {
    for (const auto& bad : kBadExports) {
        SCOPED_TRACE(bad.name);
        const auto result = facts(bad.name);
        ASSERT_EQ(result.count("error"), 1u) << log_;
        EXPECT_NE(result.at("error").find(bad.message), std::string::npos) << result.at("error");
        // No other case writes this path, so its absence shows that the refused export left no
        // partial file.
        EXPECT_FALSE(fs::exists(dir_->path() / (bad.name + ".rle")));
    }
}

TEST_F(GimpProblem, AFailedWriteSaysTheSystemsReason) {
    const auto result = facts("full");
    ASSERT_EQ(result.count("error"), 1u) << log_;
    // On Linux every write to /dev/full fails with "no space left". The words in brackets are the
    // system's own text, so they depend on an English locale.
    EXPECT_NE(result.at("error").find("Unable to write file. (No space left on device)"), std::string::npos)
        << result.at("error");
}

TEST_F(GimpProblem, ThePlugInNeverCrashed) {
    // The log covers the whole run, so this one check stands for every case in the batch.
    EXPECT_EQ(log_.find("crashed"), std::string::npos) << log_;
    EXPECT_EQ(log_.find("Plug-in"), std::string::npos) << log_;
}

TEST_F(GimpProblem, GimpChoosesThePlugInByExtensionAndByFirstBytes) {
    for (const auto* name : {"by-extension", "by-magic"}) {
        SCOPED_TRACE(name);
        auto result = facts(name);
        EXPECT_EQ(result.count("error"), 0u) << result["error"] << "\n" << log_;
        EXPECT_EQ(result["team-colour"], "yes");  // only the plug-in makes that channel
    }
}

TEST_F(GimpProblem, GimpLeavesOtherFilesThatStartWithRlAlone) {
    const auto result = facts("other");
    ASSERT_EQ(result.count("error"), 1u) << log_;
    // This is GIMP's own message. Had the plug-in claimed the file, its header error would appear
    // instead.
    EXPECT_NE(result.at("error").find("Unknown file type"), std::string::npos)
        << result.at("error");
}

TEST_F(GimpProblem, OpensAFileWhoseNameIsNotUtf8) {
    auto result = facts("latin1");
    ASSERT_EQ(result.count("error"), 0u) << result["error"] << "\n" << log_;
    EXPECT_EQ(result["layers"], "1");
    // Only the start of the layer name is checked, up to the byte that is not valid UTF-8.
    EXPECT_EQ(result["layer"].rfind("caf", 0), 0u) << result["layer"];
    EXPECT_EQ(result["team-colour"], "yes");
    // The file is a copy of the gem sprite, so its picture must equal the one the by-extension
    // case saved.
    EXPECT_TRUE(vtest::visiblePixels(vtest::readPngFile(dir_->path() / "latin1.png")) ==
                vtest::visiblePixels(vtest::readPngFile(dir_->path() / "by-extension.png")));
    for (const auto* refused : {"gimp-layer-new", "gimp-image-set-filename"})
        EXPECT_EQ(log_.find(refused), std::string::npos) << log_;
}

TEST_F(GimpProblem, ThumbnailsTellTheFullSize) {
    // The sprite is smaller than the 128 asked for, so the thumbnail keeps its size and both pairs
    // agree at 32 x 24.
    auto result = facts("sky.thumb");
    EXPECT_EQ(result["width"], "32") << result["error"];
    EXPECT_EQ(result["height"], "24");
    EXPECT_EQ(result["image-width"], "32");
    EXPECT_EQ(result["image-height"], "24");
}

// GIMP asks for thumbnails of every file a file dialog shows: a 2 MB
// sprite of 16000 x 16000 pixels gives a picture of the size asked for,
// made of that many of its rows, not the 1 GB image.
TEST_F(GimpProblem, ThumbnailsOfHugeSpritesAreOfTheSizeAskedFor) {
    auto result = facts("huge.thumb");
    EXPECT_EQ(result["width"], "16000") << result["error"];
    EXPECT_EQ(result["height"], "16000");
    // Here the pairs differ: width and height tell the sprite's size, the image- values that of
    // the reduced picture, 16000 / 125 = 128.
    EXPECT_EQ(result["image-width"], "128");
    EXPECT_EQ(result["image-height"], "128");
    // Only the sprite's last column is opaque, and it is red.
    const auto png = vtest::readPngFile(dir_->path() / "huge.thumb.facts.png");
    // The offsets below assume rows of 128 pixels, so another width must end the test first.
    ASSERT_EQ(png.width, 128u);
    for (std::uint32_t y = 0; y < png.height; ++y) {
        // Four bytes a pixel: in row 1 the last pixel is number 128 + 127 = 255 and starts at byte
        // 1020.
        const std::uint8_t* last = &png.pixels[(y * 128 + 127) * 4];
        EXPECT_EQ(std::vector<std::uint8_t>(last, last + 3), (std::vector<std::uint8_t>{255, 0, 0}));
        // One opaque column among the 125 that fall on this pixel may leave it faint, so any
        // opacity above 0 will do, but the red must not be darkened by its transparent neighbours.
        EXPECT_GT(last[3], 0);
        EXPECT_EQ(png.pixels[(y * 128 + 126) * 4 + 3], 0);
    }
}

}  // namespace
