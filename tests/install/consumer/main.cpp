// Writes a small picture with a mask through the installed interface, reads
// it back and checks what came back. Exits 0 when everything matches.
#include <cstdio>

#include "api/Corvisk.h"

int main(int argc, char** argv) {
    using namespace Corvisk;
    if (argc != 2) return 2;
    Host::Bitmap image(3, 2, Host::PixelFormat::Format32bppArgb);
    Host::Bitmap mask(3, 2, Host::PixelFormat::Format8bppIndexed);
    image.SetPixel(1, 1, Host::Color::FromArgb(255, 200, 100, 50));
    Vantrel::WriteRLE(image, &mask, argv[1],
                      RLEExportOptions(RLEType::Type9, false, false, false, RLEPaletteDepth::Depth32Bpp));
    const RLEBitmap back = Vantrel::ReadRLE(argv[1]);
    const bool same = back.Image().GetPixel(1, 1) == Host::Color::FromArgb(255, 200, 100, 50) &&
                      back.Image().GetPixel(0, 0).ToArgb() == 0 && back.Mask() != nullptr;
    std::printf("%s\n", back.Image().Tag().c_str());
    return same ? 0 : 1;
}
