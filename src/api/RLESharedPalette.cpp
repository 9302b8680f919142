/*
 * Forwards every operation to the one policy object behind state, running all but Built() inside
 * translateErrors so that its failures surface as the interface's own exceptions.
 */
#include "api/RLESharedPalette.h"

#include "api/HostView.h"
#include "api/TranslateErrors.h"
#include "policy/SharedPalette.h"

namespace Corvisk {

// The enum's values are the bit counts themselves, so Depth16Bpp arrives as 16.
RLESharedPalette::RLESharedPalette(RLEPaletteDepth depth)
    : state(translateErrors([&] { return std::make_unique<Policy::SharedPalette>(static_cast<std::uint32_t>(depth)); })) {}

// Defaulted here, not in the header, because unique_ptr needs the complete Policy::SharedPalette
// to delete it.
RLESharedPalette::~RLESharedPalette() = default;
RLESharedPalette::RLESharedPalette(RLESharedPalette&&) noexcept = default;
RLESharedPalette& RLESharedPalette::operator=(RLESharedPalette&&) noexcept = default;

void RLESharedPalette::Add(Host::Bitmap& bitmap, Host::Bitmap* mask) {
    translateErrors([&] {
        // Keeps the bitmaps locked until add returns or throws.
        const HostView host(bitmap, mask);
        state->add(host.view());
    });
}

void RLESharedPalette::Build() {
    translateErrors([&] { state->build(); });
}

bool RLESharedPalette::Built() const { return state->built(); }

std::vector<std::uint32_t> RLESharedPalette::Entries() const {
    return translateErrors([&] {
        std::vector<std::uint32_t> entries;
        for (RLE::Color c : state->palette().entries) entries.push_back(c.argb());
        return entries;
    });
}

const Policy::SharedPalette& RLESharedPalette::palette() const {
    translateErrors([&] { state->palette(); });  // refused before Build()
    return *state;
}

}  // namespace Corvisk
