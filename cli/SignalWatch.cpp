/*
 * Turns SIGINT, SIGTERM and SIGHUP into an orderly exit: the constructor blocks them and starts a
 * thread that collects them with sigwaitinfo. That thread removes the temporary files outside any
 * signal handler, where taking locks is allowed. The destructor ends the thread and then restores
 * the caller's signal mask.
 */
#include "SignalWatch.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <thread>

namespace cli {

namespace {

// SIGUSR1 sent by the destructor to the watching thread alone ends the watch.
constexpr int stopSignal = SIGUSR1;

sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, stopSignal}) sigaddset(&set, s);
    return set;
}

}  // namespace

struct SignalWatch::Watch {
    void run(TemporaryFiles& temporaries) const;

    sigset_t previous{};
    std::atomic<bool> stopping{false};
    std::thread watcher;
};

SignalWatch::SignalWatch(TemporaryFiles& temporaries) : watch_(std::make_unique<Watch>()) {
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, &watch_->previous);
    watch_->watcher = std::thread([watch = watch_.get(), &temporaries] { watch->run(temporaries); });
}

SignalWatch::~SignalWatch() {
    // Set before the signal goes out: otherwise the watcher could take stopSignal, still read
    // false and wait again, and join() would hang.
    watch_->stopping = true;
    pthread_kill(watch_->watcher.native_handle(), stopSignal);
    watch_->watcher.join();
    pthread_sigmask(SIG_SETMASK, &watch_->previous, nullptr);
}

void SignalWatch::Watch::run(TemporaryFiles& temporaries) const {
    const sigset_t set = watchedSignals();
    for (;;) {
        siginfo_t info{};
        if (sigwaitinfo(&set, &info) < 0) continue;  // EINTR
        if (info.si_signo == stopSignal) {
            // Only our own destructor's request counts; a SIGUSR1 from
            // elsewhere is ignored.
            if (stopping) return;
            continue;
        }
        temporaries.removeAllAndHold();
        // Ends the process without running destructors, as other threads may still be working;
        // SIGINT (2) gives 130.
        std::_Exit(128 + info.si_signo);
    }
}

}  // namespace cli
