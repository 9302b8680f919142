/*
 * Gathers the colours of many images in one palette builder and keeps the palette built from them.
 * Whether the optional in State is filled marks the phase: while it is empty Add is accepted, and
 * once Build has filled it Add is refused and Entries and palette() can answer.
 */
#include "api/RLESharedPalette.h"

#include <optional>

#include "api/HostView.h"
#include "api/TranslateErrors.h"
#include "quantize/Palette.h"
#include "quantize/PaletteBuilder.h"

namespace Corvisk {

struct RLESharedPalette::State {
    RLE::PaletteBuilder builder;
    std::optional<RLE::Palette> palette;
};

RLESharedPalette::RLESharedPalette(RLEPaletteDepth depth)
    : state(translateErrors([&] { return std::make_unique<State>(State{RLE::PaletteBuilder(static_cast<int>(depth)), {}}); })) {}

RLESharedPalette::~RLESharedPalette() = default;
RLESharedPalette::RLESharedPalette(RLESharedPalette&&) noexcept = default;
RLESharedPalette& RLESharedPalette::operator=(RLESharedPalette&&) noexcept = default;

void RLESharedPalette::Add(Host::Bitmap& bitmap, Host::Bitmap* mask) {
    translateErrors([&] {
        // Leaves Add as a Host::Exception with the same text, through the last handler of
        // translateErrors.
        if (state->palette) throw std::runtime_error("The shared palette is already built.");
        const HostView host(bitmap, mask);
        state->builder.add(host.view());
    });
}

void RLESharedPalette::Build() {
    translateErrors([&] { state->palette = state->builder.build(); });
}

bool RLESharedPalette::Built() const { return state->palette.has_value(); }

std::vector<std::uint32_t> RLESharedPalette::Entries() const {
    std::vector<std::uint32_t> entries;
    for (RLE::Color c : palette().entries) entries.push_back(c.argb());
    return entries;
}

const RLE::Palette& RLESharedPalette::palette() const {
    if (!state->palette) throw Host::Exception("The shared palette is not built yet.");
    // The reference points into the heap-held State, so it survives a move of this object but not
    // its destruction.
    return *state->palette;
}

}  // namespace Corvisk
