#pragma once

#include <vector>

#include "host/Color.h"
#include "host/Export.h"

namespace Corvisk::Host {

// The colours of an indexed bitmap, in index order. A bitmap hands out copies;
// changing one changes the bitmap only when it is given back with SetPalette.
struct CORVISK_API ColorPalette {
    std::vector<Color> Entries;
};

}  // namespace Corvisk::Host
