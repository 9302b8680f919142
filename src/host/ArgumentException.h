#pragma once

#include "host/Exception.h"
#include "host/Export.h"

namespace Corvisk::Host {

// A call given an argument it cannot work with: a bitmap size, stride or
// format that does not describe pixel memory, a colour component outside
// 0 to 255, a palette too long for its bitmap.
class CORVISK_API ArgumentException : public Exception {
public:
    using Exception::Exception;
};

}  // namespace Corvisk::Host
