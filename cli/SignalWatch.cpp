#include "SignalWatch.h"

#include <pthread.h>
#include <cstdlib>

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

SignalWatch::SignalWatch(TemporaryFiles& temporaries) {
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = watchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
    watcher_ = std::thread([this, &temporaries] { watch(temporaries); });
}

SignalWatch::~SignalWatch() {
    stopping_ = true;
    pthread_kill(watcher_.native_handle(), stopSignal);
    watcher_.join();
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void SignalWatch::watch(TemporaryFiles& temporaries) const {
    const sigset_t set = watchedSignals();
    for (;;) {
        siginfo_t info{};
        if (sigwaitinfo(&set, &info) < 0) continue;  // EINTR
        if (info.si_signo == stopSignal) {
            // Only our own destructor's request counts; a SIGUSR1 from
            // elsewhere is ignored.
            if (stopping_) return;
            continue;
        }
        temporaries.removeAllAndHold();
        std::_Exit(128 + info.si_signo);
    }
}

}  // namespace cli
