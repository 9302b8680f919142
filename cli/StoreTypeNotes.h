#pragma once

#include <string>
#include <vector>

#include "Settings.h"

namespace cli {

// What each store type keeps of a picture, as the user is told it.
struct StoreTypeNote {
    int id;
    const char* stores;
    const char* opacity;
    bool palette;     // a 256-entry palette: --quantize and --palette-depth apply
    bool teamColour;  // a team-colour value per palette entry (32-bit palette)
    bool shadow;      // colours are dropped: every pixel is black
};

const StoreTypeNote& storeTypeNote(int id);

// The table that encode --help and docs/tool.md show.
std::string storeTypeTable();

// Warnings about encode options that change nothing for the chosen type.
std::vector<std::string> uselessOptionWarnings(const Settings& settings);

}  // namespace cli
