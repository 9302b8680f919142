#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "vantrel.h"

namespace vtest {

// The names of the bundled examples (examples/*.rle), without extension.
std::vector<std::string> exampleNames();
std::filesystem::path examplePath(const std::string& name);

// What the header and palette of an RLE file say.
vantrel_info probeFile(const std::filesystem::path& path);

// For parameterised test names: letters and digits only.
std::string testName(const std::string& text);

}  // namespace vtest
