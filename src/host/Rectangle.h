#pragma once

#include "host/Export.h"

namespace Corvisk::Host {

// An area of a bitmap in pixels: left and top edge, width and height.
struct CORVISK_API Rectangle {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

}  // namespace Corvisk::Host
