#pragma once

#include <optional>

#include "image/ImageView.h"
#include "quantize/Palette.h"
#include "quantize/PaletteBuilder.h"

namespace Policy {

// One palette for many images, so that sprites shown together share their
// colours: add every image, build once, then encode each with it. Adding is
// not thread-safe; once built, many encodings may use it at a time.
class SharedPalette {
public:
    explicit SharedPalette(std::uint32_t paletteDepth);

    // Counts the visible pixels of an image as the encoding sees them.
    // Refused (RLE::Error, InvalidArgument) once the palette is built.
    void add(const RLE::ImageView& image);
    // Refused (RLE::Error, InvalidArgument) the second time.
    void build();
    bool built() const { return palette_.has_value(); }
    // Refused (RLE::Error, InvalidArgument) before build().
    const RLE::Palette& palette() const;

private:
    RLE::PaletteBuilder builder;
    std::optional<RLE::Palette> palette_;
};

}  // namespace Policy
