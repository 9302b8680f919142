/*
 * Keeps a bar on the current stderr line by redrawing it in place; message, advance and finish
 * share one mutex, so their output does not interleave.
 */
#include "Progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "TerminalText.h"

namespace cli {

namespace {

constexpr std::size_t barWidth = 40;

}  // namespace

Progress::Progress(std::size_t total, bool showBar)
    : total_(total), showBar_(showBar && total > 0) {
    drawBar();
}

Progress::~Progress() { clearBar(); }

void Progress::message(const std::string& line) {
    std::lock_guard lock(mutex_);
    clearBar();
    std::fprintf(stderr, "%s\n", forTerminal(line, STDERR_FILENO).c_str());
    drawBar();
}

void Progress::advance() {
    std::lock_guard lock(mutex_);
    ++done_;
    drawBar();
}

void Progress::finish() {
    std::lock_guard lock(mutex_);
    clearBar();
    showBar_ = false;
}

void Progress::clearBar() const {
    if (showBar_) std::fputs("\r\033[K", stderr);
}

void Progress::drawBar() const {
    if (!showBar_) return;
    // Rounds down, so 3 of 7 gives 120 / 7 = 17 marks. The constructor turns the bar off for a
    // zero total_, and done_ must not pass total_, or the subtraction below wraps.
    const std::size_t filled = done_ * barWidth / total_;
    const std::string bar = std::string(filled, '#') + std::string(barWidth - filled, '.');
    std::fprintf(stderr, "\r[%s] %zu/%zu", bar.c_str(), done_, total_);
    std::fflush(stderr);
}

}  // namespace cli
