#pragma once

#include <stdexcept>

#include "host/Export.h"

namespace Corvisk::Host {

// The general failure of the host layer and of the public interface. Failures
// of the codec core reach callers as this exception with the core's text.
class CORVISK_API Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace Corvisk::Host
