#pragma once

#include <atomic>
#include <csignal>
#include <thread>

#include "TemporaryFiles.h"

namespace cli {

// While it lives, SIGINT, SIGTERM and SIGHUP are taken by a watching thread
// instead of killing the process: the watcher removes every temporary file
// of the running jobs and ends the process with status 128 + the signal.
// SIGPIPE is ignored for the whole run, so a closed standard output shows
// up as EPIPE where the tool writes (see StandardOutputClosed).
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
    void watch(TemporaryFiles& temporaries) const;

    sigset_t previous_{};
    std::atomic<bool> stopping_{false};
    std::thread watcher_;
};

}  // namespace cli
