#include "Progress.h"

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "TerminalText.h"

namespace cli {

namespace {

constexpr std::size_t barWidth = 40;

// "0:07", "12:30", "2:05:00".
std::string clockTime(std::uint64_t seconds) {
    char text[32];
    const auto h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    if (h > 0)
        std::snprintf(text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(h),
                      static_cast<unsigned long long>(m), static_cast<unsigned long long>(s));
    else
        std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(m),
                      static_cast<unsigned long long>(s));
    return text;
}

// Whole files per second from 10 up, one decimal below, so that slow
// batches do not all read "0 files/s".
std::string rateText(double perSecond) {
    char text[32];
    std::snprintf(text, sizeof text, perSecond >= 10 ? "%.0f files/s" : "%.1f files/s", perSecond);
    return text;
}

}  // namespace

std::string progressText(std::size_t done, std::size_t total, std::chrono::nanoseconds elapsed) {
    // Never beyond the bar, also should done pass total.
    const std::size_t filled = total == 0 || done >= total ? barWidth : done * barWidth / total;
    // Appended piece by piece: GCC 12 for Windows takes the chain of + for
    // overlapping copies (-Wrestrict) and refuses it.
    std::string text = "[";
    text.append(filled, '#').append(barWidth - filled, '.').append("] ");
    text.append(std::to_string(done)).append("/").append(std::to_string(total));
    const double seconds = std::chrono::duration<double>(elapsed).count();
    if (done == 0 || seconds <= 0 || done >= total) return text;
    const double rate = static_cast<double>(done) / seconds;
    // Rounded up: "0:00 left" while files remain would be a promise broken.
    const double left = std::ceil(static_cast<double>(total - done) / rate);
    return text + ", " + rateText(rate) + ", " + clockTime(static_cast<std::uint64_t>(left)) + " left";
}

Progress::Progress(std::size_t total, bool showBar, Clock clock)
    : total_(total), showBar_(showBar && total > 0), clock_(std::move(clock)), start_(clock_()) {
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

// The line is cleared to its end first: the rate and time left change
// width as they go.
void Progress::clearBar() const {
    if (showBar_) std::fputs("\r\033[K", stderr);
}

void Progress::drawBar() const {
    if (!showBar_) return;
    std::fprintf(stderr, "\r\033[K%s", progressText(done_, total_, clock_() - start_).c_str());
    std::fflush(stderr);
}

}  // namespace cli
