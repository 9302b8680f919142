/*
 * Builds the encode help's store-type table and the warnings about palette options, both from the
 * library's own facts about each type, so the two agree on which types have a palette.
 */
#include "StoreTypeHelp.h"

#include "policy/StoreTypes.h"

namespace cli {

std::string storeTypeTable() {
    std::string table =
        "Store types (-t):\n"
        "  type  stores                         opacity                       palette  team colour\n";
    for (const Policy::StoreTypeFacts& type : Policy::storeTypes()) {
        std::string line = "  " + std::to_string(type.id) + "     " + std::string(type.stores);
        // Pads to column 39, where the heading has "opacity", as 69 below is where "palette"
        // starts. resize also cuts, so a longer text would lose its end.
        line.resize(39, ' ');
        line += type.opacity;
        line.resize(69, ' ');
        line += type.paletted ? "256      " : "-        ";
        line += type.maskKept ? "yes (with --mask)" : "-";
        table += line + '\n';
    }
    return table +
           "Fully transparent pixels are kept in every type. Palettes of 16-bit entries\n"
           "(--palette-depth 16) hold no team colour.";
}

std::vector<std::string> uselessOptionWarnings(const Settings& s) {
    const Policy::StoreTypeFacts* type = Policy::findStoreType(static_cast<std::uint32_t>(s.type));
    const std::string forType = " does nothing for type " + std::to_string(s.type) +
                                " (it has no palette; only types 1 and 9 do)";
    std::vector<std::string> warnings;
    // An unknown type gives no warnings, and neither does one with a palette, where these options
    // do apply.
    if (!type || type->paletted) return warnings;
    if (s.quantizeGiven) warnings.push_back("--quantize" + forType);
    if (s.paletteDepthGiven) warnings.push_back("--palette-depth" + forType);
    if (s.sharedPalette) warnings.push_back("--shared-palette" + forType);
    return warnings;
}

}  // namespace cli
