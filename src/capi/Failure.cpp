/*
 * Turns failures caught inside the library into the kind and optional error object a C caller
 * receives. guarded() catches an exception, has kindOf() translate the codec's own kinds, and
 * passes the details to report(), directly or through reportForeign(). The accessors then read
 * that object until the caller frees it. Nothing here may throw, so when memory runs out the
 * description is dropped and the kind still gets through.
 */
#include "capi/Failure.h"


namespace CApi {

vantrel_kind kindOf(RLE::ErrorKind kind) noexcept {
    switch (kind) {
    case RLE::ErrorKind::InvalidFile: return VANTREL_INVALID_FILE;
    case RLE::ErrorKind::Truncated: return VANTREL_TRUNCATED;
    case RLE::ErrorKind::TooLarge: return VANTREL_TOO_LARGE;
    case RLE::ErrorKind::LimitExceeded: return VANTREL_LIMIT_EXCEEDED;
    case RLE::ErrorKind::Unsupported: return VANTREL_UNSUPPORTED;
    case RLE::ErrorKind::InvalidArgument: return VANTREL_INVALID_ARGUMENT;
    case RLE::ErrorKind::Io: return VANTREL_IO;
    case RLE::ErrorKind::OutOfMemory: return VANTREL_OUT_OF_MEMORY;
    case RLE::ErrorKind::TooManyColors: return VANTREL_TOO_MANY_COLORS;
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when a new ErrorKind lacks a case.
    return VANTREL_INVALID_FILE;
}

vantrel_kind report(vantrel_error** error, vantrel_kind kind, const std::string& name,
                    const std::string& given, int systemError) noexcept {
    // A caller that passes no error pointer costs no allocation and still gets the kind.
    if (!error) return kind;
    try {
        // Whatever the allocator called its failure (std::bad_alloc, ...),
        // the caller reads what it means.
        const std::string message = kind == VANTREL_OUT_OF_MEMORY ? std::string(outOfMemory) : given;
        *error = new vantrel_error{kind, name, message, name.empty() ? message : name + ": " + message,
                                   systemError};
    } catch (...) {
        // No memory left to describe the failure: the kind alone must do.
        *error = nullptr;
    }
    return kind;
}

vantrel_kind reportForeign(vantrel_error** error, vantrel_kind kind, const std::string& name,
                           const std::exception& failure) noexcept {
    // Turning what() into a string allocates before report() is entered, outside its own try
    // block. Without this one, a failure there would end the program, as the function is noexcept.
    try {
        return report(error, kind, name, failure.what());
    } catch (...) {
        return kind;  // no memory for the text: the kind alone must do
    }
}

}  // namespace CApi

extern "C" {

// A null error reads as success, and the accessors below answer null with "" or 0, so a caller may
// query its pointer without testing it.
vantrel_kind vantrel_error_kind(const vantrel_error* error) { return error ? error->kind : VANTREL_OK; }

// The text belongs to the error object and is gone after vantrel_error_free.
const char* vantrel_error_message(const vantrel_error* error) { return error ? error->message.c_str() : ""; }

const char* vantrel_error_name(const vantrel_error* error) { return error ? error->name.c_str() : ""; }

const char* vantrel_error_text(const vantrel_error* error) { return error ? error->text.c_str() : ""; }

int vantrel_error_system_error(const vantrel_error* error) { return error ? error->systemError : 0; }

void vantrel_error_free(vantrel_error* error) { delete error; }

}  // extern "C"
