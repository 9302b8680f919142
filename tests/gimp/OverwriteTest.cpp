// File > Overwrite and File > Export to call the export with the last values
// and no dialog: a sprite comes out in the store type and palette depth it
// was opened with, as a script with RUN-WITH-LAST-VALS gets it, display or not.

#include <gtest/gtest.h>

#include <memory>

#include "Examples.h"
#include "GimpBatch.h"
#include "PngFixtures.h"
#include "ToolRun.h"
#include "support/TempDir.h"

namespace {

// Sprites of each store type and palette depth whose files the writer itself
// would write again as they are.
const std::string kSprites[] = {"banner", "coin", "coin-16bit-palette", "gem", "shadow"};

class GimpOverwrite : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<vtest::TempDir>();
        std::vector<std::string> batch;
        for (const auto& name : kSprites) {
            for (const auto* helper : {"vt-overwrite", "vt-file-save"}) {
                const auto out = dir_->path() / (helper + ("-" + name));
                batch.push_back(std::string("(").append(helper) + " " +
                                vtest::scheme(vtest::examplePath(name)) + " " +
                                vtest::scheme(out.string() + ".rle") + " " +
                                vtest::scheme(out.string() + ".facts") + ")");
            }
        }
        for (const auto* name : {"banner", "gem"})
            batch.push_back("(vt-overwrite-painting-team-colour " +
                            vtest::scheme(vtest::examplePath(name)) + " " +
                            vtest::scheme(dir_->path() / (name + std::string("-painting.rle"))) +
                            " " +
                            vtest::scheme(dir_->path() / (name + std::string("-painting.facts"))) +
                            ")");
        for (const auto* name : {"banner", "gem"}) {
            const auto out = dir_->path() / (name + std::string("-active"));
            batch.push_back("(vt-save-active " + vtest::scheme(vtest::examplePath(name)) + " " +
                            vtest::scheme(out.string() + ".rle") + " " +
                            vtest::scheme(out.string() + ".png") + " " +
                            vtest::scheme(out.string() + ".facts") + ")");
        }
        log_ = vtest::runGimp(dir_->path(), batch);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    static std::unique_ptr<vtest::TempDir> dir_;
    static std::string log_;
};

std::unique_ptr<vtest::TempDir> GimpOverwrite::dir_;
std::string GimpOverwrite::log_;

// With the last values (File > Overwrite), and through gimp-file-save, which
// passes zeros for the store type and the rest.
TEST_P(GimpOverwrite, WritesTheSpriteAsItWasOpened) {
    for (const std::string helper : {"vt-overwrite", "vt-file-save"}) {
        SCOPED_TRACE(helper);
        const auto out = dir_->path() / (helper + "-" + GetParam());
        auto facts = vtest::readFacts(out.string() + ".facts");
        ASSERT_EQ(facts["exported"], "yes") << facts["error"] << "\n" << log_;
        const auto exported = vtest::probeFile(out.string() + ".rle");
        const auto opened = vtest::probeFile(vtest::examplePath(GetParam()));
        EXPECT_EQ(exported.store_type, opened.store_type);
        EXPECT_EQ(exported.palette_depth, opened.palette_depth);
        EXPECT_TRUE(vtest::readFile(out.string() + ".rle") ==
                    vtest::readFile(vtest::examplePath(GetParam())));
    }
}

// The "Team colour" channel is the active drawable while the artist paints
// it; the export still writes the sprite, not the channel as a grey picture.
TEST_F(GimpOverwrite, WritesTheSpriteWhileTheTeamColourChannelIsActive) {
    for (const std::string name : {"banner", "gem"}) {
        SCOPED_TRACE(name);
        auto facts = vtest::readFacts(dir_->path() / (name + "-painting.facts"));
        ASSERT_EQ(facts["exported"], "yes") << facts["error"] << "\n" << log_;
        EXPECT_TRUE(vtest::readFile(dir_->path() / (name + "-painting.rle")) ==
                    vtest::readFile(vtest::examplePath(name)));
    }
}

// After opening, the sprite's layer is the active drawable, and the hidden
// "Team colour" channel is not: a script that opens a sprite and saves the
// active drawable, with the plug-in or with GIMP's PNG exporter, saves the
// sprite.
TEST_F(GimpOverwrite, SavesTheSpriteAsTheActiveDrawableAfterOpening) {
    for (const std::string name : {"banner", "gem"}) {
        SCOPED_TRACE(name);
        const auto out = dir_->path() / (name + "-active");
        auto facts = vtest::readFacts(out.string() + ".facts");
        EXPECT_EQ(facts["active-is-layer"], "1");
        EXPECT_EQ(facts["active-channel"], "-1");
        EXPECT_EQ(facts["team-colour-visible"], "0");
        ASSERT_EQ(facts["exported"], "yes") << facts["error"] << "\n" << log_;
        EXPECT_TRUE(vtest::readFile(out.string() + ".rle") == vtest::readFile(vtest::examplePath(name)));
        const auto png = vtest::readPngFile(out.string() + ".png");
        const auto tool = vtest::runTool({"decode", "-q", vtest::examplePath(name).string(), "-o",
                                          (dir_->path() / (name + "-tool.png")).string()},
                                         dir_->path());
        ASSERT_EQ(tool.status, 0) << tool.err;
        EXPECT_TRUE(vtest::visiblePixels(png) ==
                    vtest::visiblePixels(vtest::readPngFile(dir_->path() / (name + "-tool.png"))));
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, GimpOverwrite, ::testing::ValuesIn(kSprites),
                         [](const auto& info) { return vtest::testName(info.param); });

}  // namespace
