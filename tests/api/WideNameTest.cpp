// Names beyond ASCII through the C++ interface on Windows, whose native
// names are UTF-16: a path made of wide characters reaches the file (a
// colour that RGB565 keeps exactly comes back).
#include <gtest/gtest.h>

#include <filesystem>

#include "api/Corvisk.h"
#include "support/TempDir.h"

namespace {

using namespace Corvisk;

TEST(WideName, APathOfWideCharactersIsWrittenAndReadBack) {
    vtest::TempDir dir;
    const std::filesystem::path path = dir.path() / L"Spr\u00e4che-\u30c6\u30b9\u30c8.rle";
    Host::Bitmap image(3, 2, Host::PixelFormat::Format32bppArgb);
    image.SetPixel(1, 1, Host::Color::FromArgb(255, 255, 0, 255));
    Vantrel::WriteRLE(image, nullptr, path, RLEExportOptions(RLEType::Type3, false, false, false, RLEPaletteDepth::Depth32Bpp));
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(Vantrel::ProbeRLE(path).Width, 3u);
    const RLEBitmap sprite = Vantrel::ReadRLE(path);
    EXPECT_EQ(sprite.Image().GetPixel(1, 1).ToArgb(), Host::Color::FromArgb(255, 255, 0, 255).ToArgb());
}

}  // namespace
