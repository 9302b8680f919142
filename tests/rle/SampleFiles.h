#pragma once

#include <string>
#include <vector>

#include "support/RleFileBuilder.h"

namespace vtest {

struct SampleFile {
    std::string name;
    Bytes bytes;
};

// Files of every store type, and both palette depths for the paletted ones,
// written by the library's writer from one picture with transparent runs,
// partly transparent pixels and team colours: 37 by 23 pixels.
std::vector<SampleFile> sampleFiles();

}  // namespace vtest
