#pragma once

#include <exception>
#include <utility>

#include "host/Exception.h"

namespace Corvisk {

// Runs work and lets the host layer's exceptions pass as they are; any other
// standard exception (the codec's failures, allocation failures) becomes a
// Host::Exception with the same text.
template <typename Work>
decltype(auto) translateErrors(Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const Host::Exception&) {
        throw;
    } catch (const std::exception& failure) {
        throw Host::Exception(failure.what());
    }
}

}  // namespace Corvisk
