#include "StoreChoice.h"

#include <optional>

#include "policy/StoreTypes.h"

namespace cli {

namespace {

constexpr int defaultType = 9;
constexpr int defaultDepth = 32;

// The store type and depth of a description that the reader wrote: a store
// type's name ("type 9"), then nothing or a space and the rest of it, whose
// palette marker gives the depth. Anything else is someone else's text.
std::optional<StoreChoice> fromDescription(const std::string& text) {
    for (const Policy::StoreTypeFacts& type : Policy::storeTypes()) {
        const std::size_t after = type.name.size();
        if (text.compare(0, after, type.name) != 0 || (text.size() > after && text[after] != ' '))
            continue;
        StoreChoice choice{static_cast<int>(type.id), defaultDepth, StoreChoice::From::Description};
        if (text.find("(paletted 16 bit", after) != std::string::npos) choice.paletteDepth = 16;
        return choice;
    }
    return std::nullopt;
}

}  // namespace

StoreChoice storeChoice(const std::string& description, const Settings& s) {
    StoreChoice choice{defaultType, defaultDepth, StoreChoice::From::Default};
    if (s.type != 0)
        choice = {s.type, defaultDepth, StoreChoice::From::Option};
    else if (const auto described = fromDescription(description))
        choice = *described;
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
