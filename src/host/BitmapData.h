#pragma once

#include "host/Export.h"
#include "host/PixelFormat.h"

namespace Corvisk::Host {

// The pixels of a locked area: its size, the bytes from one row to the next,
// the address of its top-left pixel and its format. Valid until the lock that
// produced it is released.
struct CORVISK_API BitmapData {
    int Width = 0;
    int Height = 0;
    int Stride = 0;
    void* Scan0 = nullptr;
    Host::PixelFormat PixelFormat = Host::PixelFormat::Undefined;
};

}  // namespace Corvisk::Host
