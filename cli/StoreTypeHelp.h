#pragma once

#include <string>
#include <vector>

#include "Settings.h"

namespace cli {

// The library's store-type table as encode --help and docs/tool.md show it.
std::string storeTypeTable();

// Warnings about encode options that change nothing for the chosen type.
std::vector<std::string> uselessOptionWarnings(const Settings& settings);

}  // namespace cli
