/*
 * One constant table drives everything said here about store types. The lookup by id, the help
 * text and the option warnings all read its rows, so a changed row changes all three. The
 * sentences written out in the help text and the warnings name types and palettes themselves and
 * have to be kept in step by hand.
 */
#include "StoreTypeNotes.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace cli {

namespace {

constexpr std::array<StoreTypeNote, 6> notes{{
    {1, "palette indices", "none (opaque or transparent)", true, true, false},
    {3, "RGB565 colours", "none (opaque or transparent)", false, false, false},
    {6, "shadows: black at opacity 132", "none (fixed)", false, false, true},
    {7, "shadows: black", "5-bit", false, false, true},
    {8, "RGB565 colours", "5-bit", false, false, false},
    {9, "palette indices", "5-bit", true, true, false},
}};

}  // namespace

// The reference points into the constant table and stays valid for the whole run. An id without a
// row throws, and so does the 0 that Settings::type starts with.
const StoreTypeNote& storeTypeNote(int id) {
    const auto* note = std::find_if(notes.begin(), notes.end(),
                                    [id](const StoreTypeNote& n) { return n.id == id; });
    if (note == notes.end()) throw std::logic_error("unknown store type");
    return *note;
}

std::string storeTypeTable() {
    std::string table =
        "Store types (-t):\n"
        "  type  stores                         opacity                       palette  team colour\n";
    for (const auto& n : notes) {
        std::string line = "  " + std::to_string(n.id) + "     " + n.stores;
        // Pads to the column where the header's "opacity" begins. resize() also cuts, so a
        // `stores` text over 31 characters would lose its end.
        line.resize(39, ' ');
        line += n.opacity;
        line.resize(69, ' ');
        line += n.palette ? "256      " : "-        ";
        line += n.teamColour ? "yes (with --mask)" : "-";
        table += line + '\n';
    }
    return table +
           "Fully transparent pixels are kept in every type. Palettes of 16-bit entries\n"
           "(--palette-depth 16) hold no team colour.";
}

std::vector<std::string> uselessOptionWarnings(const Settings& s) {
    const StoreTypeNote& note = storeTypeNote(s.type);
    const std::string forType = " does nothing for type " + std::to_string(s.type) +
                                " (it has no palette; only types 1 and 9 do)";
    std::vector<std::string> warnings;
    if (!note.palette && s.quantize != Quantize::Never) warnings.push_back("--quantize" + forType);
    // Tests whether the option was given, since the depth itself is 32 by default and cannot tell.
    if (!note.palette && s.paletteDepthGiven) warnings.push_back("--palette-depth" + forType);
    if (!note.palette && s.sharedPalette) warnings.push_back("--shared-palette" + forType);
    return warnings;
}

}  // namespace cli
