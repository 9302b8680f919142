#pragma once

#include <memory>

#include "TemporaryFiles.h"

namespace cli {

// While it lives, an interruption does not simply kill the process: every
// temporary file of the running jobs is removed first, and then the process
// ends with status 128 + the signal. On POSIX systems (SignalWatch.cpp) a
// watching thread takes SIGINT, SIGTERM and SIGHUP, and SIGPIPE is ignored
// for the whole run, so a closed standard output shows up as EPIPE where the
// tool writes (see StandardOutputClosed). On Windows (SignalWatchWindows.cpp)
// Ctrl-C and Ctrl-Break count as SIGINT, closing the console, logging off
// and shutting down as SIGHUP.
//
// Create it before any other thread: the blocked signals are inherited by
// the threads started after it.
class SignalWatch {
public:
    explicit SignalWatch(TemporaryFiles& temporaries);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    struct Watch;  // the system's part
    std::unique_ptr<Watch> watch_;
};

}  // namespace cli
