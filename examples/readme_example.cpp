// Reads an RLE file, tells what it holds, paints its top-left pixel red and
// writes it as a type 9 file:  readme_example IN.rle OUT.rle
#include <iostream>

#include "api/Corvisk.h"

using namespace Corvisk;

int main(int argc, char** argv) try {
    if (argc != 3) return 2;
    RLEBitmap sprite = Vantrel::ReadRLE(argv[1]);
    Host::Bitmap& image = sprite.Image();
    std::cout << image.Width() << " x " << image.Height() << ", " << image.Tag()
              << (sprite.Mask() ? ", with a mask\n" : "\n");
    image.SetPixel(0, 0, Host::Color::FromArgb(255, 255, 0, 0));
    RLEExportOptions options(RLEType::Type9, false, true, false, RLEPaletteDepth::Depth32Bpp);
    Vantrel::WriteRLE(image, sprite.Mask(), argv[2], options);
} catch (const Host::Exception& failure) {
    std::cerr << failure.what() << '\n';
    return 1;
}
