#include "Errors.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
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

// Python's classes for the reasons it has one for, and vantrel's names for them.
struct OsReason {
    int number;
    const char* builtin;
    const char* name;
};
constexpr OsReason osReasons[] = {
    {ENOENT, "FileNotFoundError", "FileNotFoundError"},
    {EACCES, "PermissionError", "PermissionError"},
    {EPERM, "PermissionError", "PermissionError"},
    {EISDIR, "IsADirectoryError", "IsADirectoryError"},
    {ENOTDIR, "NotADirectoryError", "NotADirectoryError"},
};

// Why the system refused the file, asked again after the library gave up on
// it (the library tells the kind, not the system's number): for a read,
// opening the file; for a write, the folder it was to be made in. 0 when the
// reason is gone or unknown.
int reasonFor(const std::string& path, Access access) {
    struct stat status {};
    if (access == Access::Write) {
        if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) return EISDIR;
        std::string folder = std::filesystem::path(path).parent_path().string();
        if (folder.empty()) folder = ".";
        if (::stat(folder.c_str(), &status) != 0) return errno;
        if (!S_ISDIR(status.st_mode)) return ENOTDIR;
        return ::access(folder.c_str(), W_OK) != 0 ? errno : 0;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    const bool folder = ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
    ::close(fd);
    return folder ? EISDIR : 0;
}

// The class of an "io" failure, with the OSError fields set on it; the
// message stays the library's text.
py::object fileError(const py::module_& module, const std::string& text, const std::string& name, Access access) {
    const int number = name.empty() ? 0 : reasonFor(name, access);
    const char* className = "FileError";
    for (const OsReason& reason : osReasons)
        if (reason.number == number) className = reason.name;
    py::object exception = module.attr(className)(text);
    if (number != 0) {
        exception.attr("errno") = number;
        exception.attr("strerror") = std::strerror(number);
    }
    if (!name.empty()) exception.attr("filename") = name;
    return exception;
}

}  // namespace

void addFileErrors(py::module_& module, const py::object& error) {
    py::object type = py::module_::import("builtins").attr("type");
    py::object osError = py::module_::import("builtins").attr("OSError");
    py::dict body;
    body["__doc__"] = "A file the system refused (kind 'io'): a vantrel.Error and an OSError.";
    body["__module__"] = "vantrel";
    // The text stays the library's ("PATH: Unable to open file."), as every
    // vantrel.Error's, not OSError's "[Errno 2] ...".
    const py::object text = py::module_::import("builtins").attr("BaseException").attr("__str__");
    body["__str__"] = text;
    py::object fileErrorClass = type("FileError", py::make_tuple(osError, error), body);
    module.attr("FileError") = fileErrorClass;
    for (const OsReason& reason : osReasons) {
        if (py::hasattr(module, reason.name)) continue;
        py::dict reasonBody;
        reasonBody["__doc__"] = std::string("A vantrel.FileError that is also a ") + reason.builtin + ".";
        reasonBody["__module__"] = "vantrel";
        reasonBody["__str__"] = text;
        module.attr(reason.name) =
            type(reason.name, py::make_tuple(py::module_::import("builtins").attr(reason.builtin), fileErrorClass),
                 reasonBody);
    }
}

void raise(vantrel_kind kind, ErrorPtr error, Access access) {
    const std::string text = error ? vantrel_error_text(error.get()) : kindName(kind);
    const std::string message = error ? vantrel_error_message(error.get()) : text;
    const std::string name = error ? vantrel_error_name(error.get()) : "";
    // The classes are looked up in the module rather than kept in C++ statics,
    // which would outlive the interpreter.
    py::module_ module = py::module_::import("vantrel._vantrel");
    py::object exception = kind == VANTREL_IO ? fileError(module, text, name, access)
                                              : module.attr(kind == VANTREL_LIMIT_EXCEEDED ? "LimitError" : "Error")(text);
    py::object type = py::reinterpret_borrow<py::object>(reinterpret_cast<PyObject*>(Py_TYPE(exception.ptr())));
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
        // If raise() itself fails in Python, say on the import, that exception is the one left
        // pending.
        e.restore();
    } catch (...) {
        PyErr_SetString(PyExc_RuntimeError, "vantrel: the error could not be raised");
    }
}

}  // namespace VantrelPython
