#pragma once

#include <exception>
#include <utility>

#include "api/RLEException.h"
#include "host/Exception.h"
#include "image/Error.h"

namespace Corvisk {

// The public kinds are the codec's, value for value, so that a cast converts them.
static_assert([] {
    using K = RLE::ErrorKind;
    using P = RLEErrorKind;
    const std::pair<K, P> pairs[] = {
        {K::InvalidFile, P::InvalidFile}, {K::Truncated, P::Truncated},
        {K::TooLarge, P::TooLarge},       {K::LimitExceeded, P::LimitExceeded},
        {K::Unsupported, P::Unsupported}, {K::InvalidArgument, P::InvalidArgument},
        {K::Io, P::Io},                   {K::OutOfMemory, P::OutOfMemory},
        {K::TooManyColors, P::TooManyColors},
    };
    for (const auto& [core, api] : pairs)
        if (static_cast<int>(core) != static_cast<int>(api)) return false;
    return true;
}());

// Runs work and lets the host layer's exceptions pass as they are. The
// codec's failures become an RLEException with the same text, kind, name and
// message; any other standard exception (an allocation failure outside the
// codec, say) becomes a Host::Exception with the same text.
template <typename Work>
decltype(auto) translateErrors(Work&& work) {
    try {
        return std::forward<Work>(work)();
    } catch (const Host::Exception&) {
        throw;
    } catch (const RLE::Error& failure) {
        throw RLEException(static_cast<RLEErrorKind>(failure.kind()), failure.name(),
                           failure.message(), failure.what());
    } catch (const std::exception& failure) {
        throw Host::Exception(failure.what());
    }
}

}  // namespace Corvisk
