#pragma once

#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "capi/vantrel.h"
#include "image/Error.h"

// What a failed call hands to the C caller.
struct vantrel_error {
    vantrel_kind kind;
    std::string name;
    std::string message;
    std::string text;  // "NAME: MESSAGE", or MESSAGE alone
    int systemError;   // the system's errno value, or 0
};

namespace CApi {

// A failure of the C interface itself (bad arguments, a layout a store type
// cannot give), raised inside guarded() and reported like the codec's own.
inline RLE::Error argumentError(std::string message) {
    return RLE::Error(RLE::ErrorKind::InvalidArgument, std::move(message));
}

vantrel_kind kindOf(RLE::ErrorKind kind) noexcept;

// The integer a caller passed for an enum, read from its bytes rather than
// loaded as the enum: a C caller may pass any int ((vantrel_layout)-1), and
// loading one beyond the enum's values is undefined behaviour in C++.
template <typename Enum>
std::int32_t integerOf(const Enum& value) noexcept {
    static_assert(sizeof(Enum) == sizeof(std::int32_t));
    std::int32_t number;
    std::memcpy(&number, &value, sizeof number);
    return number;
}

// The message of every VANTREL_OUT_OF_MEMORY.
inline constexpr char outOfMemory[] = "Out of memory.";

// Stores a new error in *error (when error is not null) and returns kind.
vantrel_kind report(vantrel_error** error, vantrel_kind kind, const std::string& name,
                    const std::string& message, int systemError = 0) noexcept;
// The same for a standard exception that is not an RLE::Error (the codec
// classifies all of its own; what is left names no file of its own).
vantrel_kind reportForeign(vantrel_error** error, vantrel_kind kind, const std::string& name,
                           const std::exception& failure) noexcept;

// Runs work and turns every exception into a returned kind and an error value,
// so that none crosses into C. name stands for the file in messages that do
// not name one already; foreign is the kind of a standard exception that
// carries none.
template <typename Work>
vantrel_kind guarded(vantrel_error** error, const std::string& name, vantrel_kind foreign,
                     Work&& work) noexcept {
    if (error) *error = nullptr;
    try {
        work();
        return VANTREL_OK;
    } catch (const RLE::Error& failure) {
        return report(error, kindOf(failure.kind()), failure.name().empty() ? name : failure.name(),
                      failure.message(), failure.systemError());
    } catch (const std::bad_alloc& failure) {
        return report(error, VANTREL_OUT_OF_MEMORY, name, failure.what());
    } catch (const std::exception& failure) {
        return reportForeign(error, foreign, name, failure);
    } catch (...) {
        return report(error, foreign, name, "Unknown failure.");
    }
}

}  // namespace CApi
