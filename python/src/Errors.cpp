#include "Errors.h"

#include <string>

namespace py = pybind11;

namespace VantrelPython {

namespace {

const char* kindName(vantrel_kind kind) {
    switch (kind) {
    case VANTREL_OK: return "ok";
    case VANTREL_INVALID_FILE: return "invalid_file";
    case VANTREL_TRUNCATED: return "truncated";
    case VANTREL_TOO_LARGE: return "too_large";
    case VANTREL_LIMIT_EXCEEDED: return "limit_exceeded";
    case VANTREL_UNSUPPORTED: return "unsupported";
    case VANTREL_INVALID_ARGUMENT: return "invalid_argument";
    case VANTREL_IO: return "io";
    case VANTREL_OUT_OF_MEMORY: return "out_of_memory";
    case VANTREL_TOO_MANY_COLORS: return "too_many_colors";
    default: return "unknown";
    }
}

}  // namespace

void raise(vantrel_kind kind, ErrorPtr error) {
    const std::string text = error ? vantrel_error_text(error.get()) : kindName(kind);
    const std::string message = error ? vantrel_error_message(error.get()) : text;
    const std::string name = error ? vantrel_error_name(error.get()) : "";
    // The classes are looked up in the module rather than kept in C++ statics,
    // which would outlive the interpreter.
    py::module_ module = py::module_::import("vantrel._vantrel");
    py::object type = module.attr(kind == VANTREL_LIMIT_EXCEEDED ? "LimitError" : "Error");
    py::object exception = type(text);
    exception.attr("kind") = kindName(kind);
    exception.attr("message") = message;
    exception.attr("name") = name.empty() ? py::object(py::none()) : py::object(py::str(name));
    PyErr_SetObject(type.ptr(), exception.ptr());
    throw py::error_already_set();
}

void setError(vantrel_kind kind, ErrorPtr error) noexcept {
    try {
        raise(kind, std::move(error));
    } catch (py::error_already_set& e) {
        e.restore();
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "vantrel: the error could not be raised");
    }
}

}  // namespace VantrelPython
