// How the library's failures reach Python: vantrel.Error (a ValueError) or its
// subclass vantrel.LimitError, with the library's kind, message and name. A
// file the system refused (kind "io") is a vantrel.FileError, also an
// OSError, and where the reason is known its subclass that is also Python's
// own (vantrel.FileNotFoundError is a FileNotFoundError), with errno,
// strerror and filename set.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "vantrel.h"

namespace VantrelPython {

struct ErrorFree {
    void operator()(vantrel_error* e) const { vantrel_error_free(e); }
};
using ErrorPtr = std::unique_ptr<vantrel_error, ErrorFree>;

// What a call did with its file, which tells where to look for the reason
// the system refused it: the file itself, or the folder it was to go in.
enum class Access { Read, Write };

// Sets the Python exception for a failed call and throws
// pybind11::error_already_set.
[[noreturn]] void raise(vantrel_kind kind, ErrorPtr error, Access access = Access::Read);

// Sets the Python exception for a failed call; for code that returns to the
// interpreter without pybind11.
void setError(vantrel_kind kind, ErrorPtr error) noexcept;

// Makes vantrel.FileError and its subclasses, once, beside Error.
void addFileErrors(pybind11::module_& module, const pybind11::object& error);

// Runs a C call holding the interpreter lock and raises its failure: for
// calls that change what other threads may be reading without the lock.
template <class Call>
void runLocked(Call call, Access access = Access::Read) {
    vantrel_error* raw = nullptr;
    const vantrel_kind kind = call(&raw);
    ErrorPtr error(raw);
    if (kind != VANTREL_OK) raise(kind, std::move(error), access);
}

// Runs a C call without the interpreter lock and raises its failure.
template <class Call>
void run(Call call, Access access = Access::Read) {
    runLocked(
        [&](vantrel_error** error) {
            pybind11::gil_scoped_release unlocked;
            return call(error);
        },
        access);
}

}  // namespace VantrelPython
