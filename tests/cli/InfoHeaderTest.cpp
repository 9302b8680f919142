// vantrel info reads what the header and palette say, not the pixels: a file
// whose rows are cut off is described all the same, unless only its pixels
// can tell whether a team colour is used.

#include <gtest/gtest.h>

#include "ToolRun.h"
#include "support/RleFileBuilder.h"
#include "support/TempDir.h"

namespace {

using vtest::Bytes;
using vtest::RleFileBuilder;

Bytes withoutRows(const RleFileBuilder& file) {
    Bytes b = file.bytes();
    b.resize(b.size() - 3);  // into the last row
    return b;
}

TEST(InfoHeader, DescribesAFileFromItsHeaderAndPalette) {
    vtest::TempDir dir;
    vtest::writeFile(dir.path() / "cut8.rle", withoutRows(RleFileBuilder(4, 2, 8).row({0, 4, 1, 2, 3, 4, 5, 6, 7, 8}).row({0, 4, 1, 2, 3, 4, 5, 6, 7, 8})));
    vtest::writeFile(dir.path() / "cut9.rle",
                     withoutRows(RleFileBuilder(4, 1, 9).palette16({0x1234}).row({0, 4, 0, 0, 0, 0})));
    const auto r = vtest::runTool({"info", "-j", "1", "cut8.rle", "cut9.rle"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "cut8.rle: 4x2, type 8 (16 bpp + alpha), no team colour\n"
              "cut9.rle: 4x1, type 9 (paletted 16 bit, 256 colors), no team colour\n");
}

TEST(InfoHeader, DecodesWhenTeamColoursAreInThePalette) {
    vtest::TempDir dir;
    vtest::writeFile(dir.path() / "cut.rle",
                     withoutRows(RleFileBuilder(4, 1, 9).palette32({RLE::Color(9, 1, 2, 3)}).row({0, 4, 0, 0, 0, 0})));
    const auto r = vtest::runTool({"info", "cut.rle"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cut.rle: Unexpected end of file."), std::string::npos) << r.err;
}

}  // namespace
