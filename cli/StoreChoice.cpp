#include "StoreChoice.h"

#include <optional>

namespace cli {

namespace {

constexpr int defaultType = 9;
constexpr int defaultDepth = 32;

// The store type and depth of a description that the reader wrote: "type N"
// with a store type the tool writes, then nothing, or a space and the rest
// of it, whose palette marker gives the depth. Anything else is someone
// else's text.
std::optional<StoreChoice> fromDescription(const std::string& text) {
    static const std::string prefix = "type ";
    if (text.rfind(prefix, 0) != 0 || text.size() < prefix.size() + 1) return std::nullopt;
    const char digit = text[prefix.size()];
    const bool known = digit == '1' || digit == '3' || digit == '6' || digit == '7' || digit == '8' ||
                       digit == '9';
    const std::size_t after = prefix.size() + 1;
    if (!known || (text.size() > after && text[after] != ' ')) return std::nullopt;
    StoreChoice choice{digit - '0', defaultDepth, StoreChoice::From::Description};
    if (text.find("(paletted 16 bit", after) != std::string::npos) choice.paletteDepth = 16;
    return choice;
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
