#pragma once

namespace Corvisk {

// What made a read or write of the codec fail, so that a caller can react to
// a truncated file differently from an unsupported one without parsing text.
enum class RLEErrorKind {
    InvalidFile,      // not an RLE file, or a value no writer produces
    Truncated,        // the file ends before what its header promises
    TooLarge,         // beyond what the format or this machine can hold
    LimitExceeded,    // beyond a limit the caller set
    Unsupported,      // a store type, palette type, depth or pixel format not handled
    InvalidArgument,  // the caller's arguments contradict each other
    Io,               // the file system refused a read or a write
    OutOfMemory,
    TooManyColors,    // an exact palette was asked for, and the image has more than 256 colours
};

}  // namespace Corvisk
