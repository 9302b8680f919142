#include <windows.h>

#include <csignal>
#include <cstdlib>

#include "SignalWatch.h"

namespace cli {

namespace {

// A console control handler gets no argument of ours, so the registry it
// empties is the one place the watch keeps for it; one watch lives at a time.
TemporaryFiles* watched = nullptr;

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI interrupted(DWORD event) {
    const int signal = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT ? SIGINT : 1;  // else SIGHUP
    watched->removeAllAndHold();
    std::_Exit(128 + signal);
}

}  // namespace

struct SignalWatch::Watch {};

SignalWatch::SignalWatch(TemporaryFiles& temporaries) : watch_(std::make_unique<Watch>()) {
    watched = &temporaries;
    ::SetConsoleCtrlHandler(interrupted, TRUE);
}

SignalWatch::~SignalWatch() {
    ::SetConsoleCtrlHandler(interrupted, FALSE);
    watched = nullptr;
}

}  // namespace cli
