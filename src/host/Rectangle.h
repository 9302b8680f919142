#pragma once

namespace Corvisk::Host {

// An area of a bitmap in pixels: left and top edge, width and height.
struct Rectangle {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

}  // namespace Corvisk::Host
