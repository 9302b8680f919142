#pragma once

#include <stdexcept>
#include <string>

namespace RLE {

// What went wrong, for callers that react to a failure rather than print it.
enum class ErrorKind {
    InvalidFile,     // not an RLE file, or a value no writer produces ("Invalid RLE file.")
    Truncated,       // the file ends before what its header promises
    TooLarge,        // beyond what the format or this machine can hold
    LimitExceeded,   // beyond a limit the caller set
    Unsupported,     // a store type, palette type, depth or pixel format not handled
    InvalidArgument, // the caller's arguments contradict each other
    Io,              // the file system refused a read or a write
    OutOfMemory,
    TooManyColors,   // an exact palette was asked for, and the image has more than 256 colours
};

// The codec's one exception type. what() stays "NAME: MESSAGE" (or MESSAGE
// alone when there is no name), exactly the text the codec has always thrown;
// the fields let a caller build its own text or tell failures apart.
class Error : public std::runtime_error {
public:
    Error(ErrorKind kind, std::string message)
        : std::runtime_error(message), kind_(kind), message_(std::move(message)) {}
    Error(ErrorKind kind, std::string name, std::string message)
        : std::runtime_error(name.empty() ? message : name + ": " + message),
          kind_(kind), name_(std::move(name)), message_(std::move(message)) {}

    // A failure the system reported, with its errno value (for a door to
    // tell why, as "Unable to write file. (No space left on device)").
    static Error ofSystem(ErrorKind kind, std::string message, int number) {
        Error e(kind, std::move(message));
        e.systemError_ = number;
        return e;
    }

    ErrorKind kind() const noexcept { return kind_; }
    const std::string& name() const noexcept { return name_; }
    const std::string& message() const noexcept { return message_; }
    // The system's errno value for the failure, or 0.
    int systemError() const noexcept { return systemError_; }

    // The same failure, now naming the file it concerns.
    Error named(std::string name) const {
        Error e(kind_, std::move(name), message_);
        e.systemError_ = systemError_;
        return e;
    }

private:
    ErrorKind kind_;
    std::string name_;
    std::string message_;
    int systemError_ = 0;
};

}  // namespace RLE
