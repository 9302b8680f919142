#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "api/RLEPaletteDepth.h"
#include "host/Bitmap.h"
#include "host/Export.h"

namespace Policy {
class SharedPalette;
}

namespace Corvisk {

// One palette for many images, so that sprites shown together (all frames of
// a unit, a folder of them) share their colours: add every image, build once,
// then pass the palette to WriteRLE or EncodeRLE with RLEQuantizer::
// PaletteBuilder for each of them. Made by the palette builder at one palette
// depth; files of the other depth refuse it. Building is not thread-safe;
// once built, the palette may be used by many writes at a time.
class CORVISK_API RLESharedPalette {
public:
    explicit RLESharedPalette(RLEPaletteDepth depth);
    ~RLESharedPalette();
    RLESharedPalette(RLESharedPalette&&) noexcept;
    RLESharedPalette& operator=(RLESharedPalette&&) noexcept;

    // Counts the visible pixels of a bitmap (Format32bppArgb or
    // Format8bppIndexed) with an optional Format8bppIndexed mask, as WriteRLE
    // takes them. Refused once the palette is built.
    void Add(Host::Bitmap& bitmap, Host::Bitmap* mask);
    // Builds the palette from every image added; refused (RLEException,
    // InvalidArgument) once built, as encodings may be reading it.
    void Build();
    bool Built() const;
    // The entries as ARGB values whose alpha byte is the team-colour value.
    std::vector<std::uint32_t> Entries() const;

    // The built palette, for the library's own writes; refused before Build().
    const Policy::SharedPalette& palette() const;

private:
    std::unique_ptr<Policy::SharedPalette> state;
};

}  // namespace Corvisk
