#pragma once

namespace Corvisk::Host {

// What the holder of a lock does with the pixels, with the host platform's
// values. The pixels are always handed out in place, so the mode documents the
// caller's intent.
enum class ImageLockMode : int {
    ReadOnly = 1,
    WriteOnly = 2,
    ReadWrite = 3,
};

}  // namespace Corvisk::Host
