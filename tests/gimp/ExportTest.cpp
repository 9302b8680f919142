// A PNG opened in GIMP and exported through the plug-in gives the bytes that
// the tool's encode gives for the same PNG and the same choices.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Examples.h"
#include "GimpBatch.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// The export procedure's palette-mode argument.
enum PaletteMode { Exact = 0, Quantize = 1, Octree = 2, Automatic = 3 };

struct ExportCase {
    std::string source;  // an example, decoded by the tool to the PNG that GIMP opens
    int storeType;
    int paletteDepth;
    PaletteMode paletteMode;
    bool dither;

    // The result is the key into tools_, the stem of the output files and the gtest parameter
    // name. It must therefore be unique among the cases and hold only letters, digits and
    // underscores. Gem with type 9 and depth 32 starts as "gemType9Depth32Mode".
    std::string name() const {
        return source + "Type" + std::to_string(storeType) + "Depth" +
               std::to_string(paletteDepth) + "Mode" + std::to_string(paletteMode) +
               (dither ? "Dither" : "");
    }
};

// gtest finds this by argument-dependent lookup and prints the case by name instead of as raw
// bytes.
void PrintTo(const ExportCase& c, std::ostream* out) { *out << c.name(); }

// The tool's options for the same choices.
std::vector<std::string> toolArguments(const ExportCase& c) {
    std::vector<std::string> arguments{"encode",
                                       "-q",
                                       "--no-mask",
                                       c.source + ".png",
                                       "--type",
                                       std::to_string(c.storeType),
                                       "--palette-depth",
                                       std::to_string(c.paletteDepth),
                                       "-o",
                                       "tool/" + c.name() + ".rle"};
    // The tool's own default is the automatic palette, which chooses colours
    // for opacities the store type does not keep.
    if (c.paletteMode == Exact) arguments.insert(arguments.end(), {"--quantize", "never"});
    if (c.paletteMode == Octree)
        arguments.insert(arguments.end(), {"--quantize", "--quantizer", "octree"});
    if (c.paletteMode == Quantize)
        arguments.insert(arguments.end(), {"--quantize", "--quantizer", "quality"});
    if (c.paletteMode == Automatic) arguments.push_back("--quantize");
    if (c.dither) arguments.push_back("--dither");
    return arguments;
}

const ExportCase kCases[] = {
    {"gem", 9, 32, Exact, false},
    {"gem", 1, 32, Exact, false},
    {"sky", 9, 16, Octree, true},
    {"sky", 1, 32, Octree, false},
    {"orb", 8, 32, Exact, true},
    {"orb", 3, 32, Exact, false},
    {"haze", 7, 32, Exact, false},
    {"shadow", 6, 32, Exact, false},
    {"coin", 7, 32, Exact, true},
    {"sky", 9, 32, Quantize, true},
    {"gem", 1, 16, Quantize, false},
    {"sky", 1, 32, Automatic, true},
};

// The whole table is worked through once for the suite, so that one GIMP start serves every case.
// The tests then only read the files, the tool results and the log left behind.
class GimpExport : public ::testing::TestWithParam<ExportCase> {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<vtest::TempDir>();
        const auto& root = dir_->path();
        fs::create_directories(root / "gimp");
        fs::create_directories(root / "tool");
        std::vector<std::string> batch;
        // Sources recur in the table, so a PNG such as sky.png is decoded again for later cases,
        // and --force lets it replace the earlier one.
        for (const auto& c : kCases) {
            // The tool's RGBA PNG of the example, without its mask beside it.
            vtest::runTool({"decode", "-q", "--no-mask", "--rgba", "--force",
                            vtest::examplePath(c.source).string(), "-o", c.source + ".png"},
                           root);
            // The result is stored and not checked here, so that a failed encode fails its own
            // case and not the whole suite.
            tools_[c.name()] = vtest::runTool(toolArguments(c), root);
            const auto out = (root / "gimp" / c.name()).string();
            batch.push_back("(vt-export " + vtest::scheme(root / (c.source + ".png")) + " " +
                            vtest::scheme(out + ".rle") + " " + std::to_string(c.storeType) + " " +
                            std::to_string(c.paletteDepth) + " " + std::to_string(c.paletteMode) +
                            " " + (c.dither ? "1" : "0") + " " + vtest::scheme(out + ".facts") +
                            ")");
        }
        // GIMP starts only after the loop, when the PNGs that the batch names have been through
        // the decoder.
        log_ = vtest::runGimp(root, batch);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static std::unique_ptr<vtest::TempDir> dir_;
    static std::string log_;
    static std::map<std::string, vtest::ToolResult> tools_;
};

std::unique_ptr<vtest::TempDir> GimpExport::dir_;
std::string GimpExport::log_;
std::map<std::string, vtest::ToolResult> GimpExport::tools_;

TEST_P(GimpExport, WritesTheBytesTheToolWrites) {
    const ExportCase& c = GetParam();
    const auto& tool = tools_.at(c.name());
    ASSERT_EQ(tool.status, 0) << tool.err;
    // Not const, because operator[] adds missing keys: an absent "error" then prints as empty
    // text.
    auto facts = vtest::readFacts(dir_->path() / "gimp" / (c.name() + ".facts"));
    ASSERT_EQ(facts["exported"], "yes") << facts["error"] << "\n" << log_;
    const auto exported = vtest::readFile(dir_->path() / "gimp" / (c.name() + ".rle"));
    const auto expected = vtest::readFile(dir_->path() / "tool" / (c.name() + ".rle"));
    // The sizes are compared separately to give numbers on a mismatch, while EXPECT_TRUE on the
    // contents keeps gtest from dumping both files.
    EXPECT_EQ(exported.size(), expected.size());
    EXPECT_TRUE(exported == expected);
}

INSTANTIATE_TEST_SUITE_P(Choices, GimpExport, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return info.param.name(); });

}  // namespace

namespace {

// What an export drops, GIMP's message tells as the tool's warning does:
// the same sentence, after the exported file's name. An export that drops
// nothing tells nothing. A sprite opened with its team colour, exported as a
// type without one, is held to the tool's encode of its decoded PNG with the
// mask beside it.
TEST(GimpExportLosses, AreToldInTheToolsWords) {
    struct LossCase {
        std::string source;
        int storeType;
        bool dither;
        bool teamColour;  // GIMP opens the sprite itself, with its Team colour channel
    };
    const LossCase cases[] = {
        {"orb", 3, false, false},   // partial opacity made opaque
        {"gem", 6, false, false},   // colours, in a shadow type
        {"haze", 1, true, false},   // partial opacity dithered into a pattern
        {"gem", 9, false, false},   // nothing lost
        {"banner", 8, false, true},  // the team colour
    };
    vtest::TempDir dir;
    std::vector<std::string> batch;
    std::vector<std::string> expected;
    for (const LossCase& c : cases) {
        const std::string png = c.source + ".png";
        std::vector<std::string> decode{"decode", "-q", "--rgba", "--force", vtest::examplePath(c.source).string(),
                                        "-o", png};
        if (!c.teamColour) decode.push_back("--no-mask");
        vtest::runTool(decode, dir.path());
        const std::string name = c.source + std::to_string(c.storeType);
        std::vector<std::string> encode{"encode", png, "-t", std::to_string(c.storeType), "-o", name + ".rle"};
        if (!c.teamColour) encode.push_back("--no-mask");
        if (c.dither) encode.push_back("--dither");
        const vtest::ToolResult tool = vtest::runTool(encode, dir.path());
        ASSERT_EQ(tool.status, 0) << tool.err;
        const std::string out = (dir.path() / (name + "-gimp.rle")).string();
        // "vantrel: warning: orb.png: SENTENCE" becomes "OUT: SENTENCE".
        const std::string prefix = "vantrel: warning: " + png + ": ";
        std::istringstream lines(tool.err);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind(prefix, 0) == 0) expected.push_back(out + ": " + line.substr(prefix.size()));
        const fs::path opened = c.teamColour ? vtest::examplePath(c.source) : dir.path() / png;
        batch.push_back("(vt-export " + vtest::scheme(opened) + " " + vtest::scheme(out) +
                        " " + std::to_string(c.storeType) + " 32 " + std::to_string(Automatic) +
                        (c.dither ? " 1 " : " 0 ") + vtest::scheme(out + ".facts") + ")");
    }
    ASSERT_EQ(expected.size(), 4u) << "the tool's warnings changed";
    const std::string log = vtest::runGimp(dir.path(), batch);
    for (const std::string& warning : expected)
        EXPECT_NE(log.find(warning), std::string::npos) << warning << "\nnot in:\n" << log;
    EXPECT_EQ(log.find("gem9-gimp.rle: "), std::string::npos) << log;
}

}  // namespace
