// How the library's failures reach Python: vantrel.Error (a ValueError) or its
// subclass vantrel.LimitError, with the library's kind, message and name.
#pragma once

#include <pybind11/pybind11.h>

#include <memory>

#include "vantrel.h"

namespace VantrelPython {

struct ErrorFree {
    void operator()(vantrel_error* e) const { vantrel_error_free(e); }
};
using ErrorPtr = std::unique_ptr<vantrel_error, ErrorFree>;

// Sets the Python exception for a failed call and throws
// pybind11::error_already_set.
[[noreturn]] void raise(vantrel_kind kind, ErrorPtr error);

// Sets the Python exception for a failed call; for code that returns to the
// interpreter without pybind11.
void setError(vantrel_kind kind, ErrorPtr error) noexcept;

// Runs a C call without the interpreter lock and raises its failure.
template <class Call>
void run(Call call) {
    vantrel_error* raw = nullptr;
    vantrel_kind kind;
    {
        pybind11::gil_scoped_release unlocked;
        kind = call(&raw);
    }
    ErrorPtr error(raw);
    if (kind != VANTREL_OK) raise(kind, std::move(error));
}

}  // namespace VantrelPython
