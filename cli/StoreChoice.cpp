/*
 * Settles how one PNG is stored, the option winning over the Description and that over the
 * default, and names the winner for reports.
 */
#include "StoreChoice.h"

#include "policy/StoreTypes.h"

namespace cli {

namespace {

constexpr int defaultType = 9;
constexpr int defaultDepth = 32;

}  // namespace

StoreChoice storeChoice(const std::string& description, const Settings& s) {
    StoreChoice choice{defaultType, defaultDepth, StoreChoice::From::Default};
    if (s.type != 0)
        choice = {s.type, defaultDepth, StoreChoice::From::Option};
    else if (const auto described = Policy::describedStoreType(description))
        choice = {static_cast<int>(described->id), static_cast<int>(described->paletteDepth),
                  StoreChoice::From::Description};
    // Comes last to override the Description's depth as well: depth 16 there with --palette-depth
    // 32 gives 32, while from stays Description.
    if (s.paletteDepthGiven || s.palette) choice.paletteDepth = s.paletteDepth;
    return choice;
}

const char* fromName(StoreChoice::From from) {
    switch (from) {
    case StoreChoice::From::Option: return "option";
    case StoreChoice::From::Description: return "description";
    case StoreChoice::From::Default: return "default";
    }
    return "";
}

}  // namespace cli
