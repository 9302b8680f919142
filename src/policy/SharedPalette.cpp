#include "policy/SharedPalette.h"

#include "image/Error.h"

namespace Policy {

SharedPalette::SharedPalette(std::uint32_t paletteDepth) : builder(static_cast<int>(paletteDepth)) {}

void SharedPalette::add(const RLE::ImageView& image) {
    if (palette_) throw RLE::Error(RLE::ErrorKind::InvalidArgument, "The shared palette is already built.");
    RLE::checkView(image);
    builder.add(image);
}

// Built once: encodings may be reading the palette by then, and a second
// build would replace it under them.
void SharedPalette::build() {
    if (palette_) throw RLE::Error(RLE::ErrorKind::InvalidArgument, "The shared palette is already built.");
    palette_ = builder.build();
}

const RLE::Palette& SharedPalette::palette() const {
    if (!palette_) throw RLE::Error(RLE::ErrorKind::InvalidArgument, "The shared palette is not built yet.");
    return *palette_;
}

}  // namespace Policy
