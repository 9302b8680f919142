#pragma once

#include <string>

#include "Settings.h"

namespace cli {

// The store type and palette depth one PNG is encoded with, and where they
// came from, as -v and --json tell it.
struct StoreChoice {
    enum class From {
        Option,       // -t (and --palette-depth) given
        Description,  // the PNG's Description as decode writes it ("type 9 (paletted 32 bit, ...)")
        Default,      // neither: type 9 with 32-bit entries, which keeps opacity and team colour
    };
    int type = 0;
    int paletteDepth = 32;
    From from = From::Default;
};

// -t when given; else the store type and palette depth that the
// Description names; else the default. --palette-depth, when given, always
// sets the depth.
StoreChoice storeChoice(const std::string& description, const Settings& settings);

// "option", "description" or "default".
const char* fromName(StoreChoice::From from);

}  // namespace cli
