#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>

namespace cli {

// The tool's stderr while a batch runs: messages from any thread, and a
// progress bar on the last line that is cleared before each message and
// drawn again after it. Without the bar only the messages appear. On a
// terminal, control characters in messages are escaped (file names).
class Progress {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The clock measures the rate and the time left; tests give their own.
    Progress(std::size_t total, bool showBar, Clock clock = std::chrono::steady_clock::now);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void message(const std::string& line);
    void advance();  // one more file done
    // Clears the bar for good, so that standard output printed after the
    // batch starts on a line of its own.
    void finish();

private:
    void clearBar() const;
    void drawBar() const;

    std::mutex mutex_;
    std::size_t total_;
    std::size_t done_ = 0;
    bool showBar_;
    Clock clock_;
    std::chrono::steady_clock::time_point start_;
};

// The bar's text after `done` of `total` files in `elapsed`: the bar and
// the count, and once a file is done the rate and the time left.
std::string progressText(std::size_t done, std::size_t total, std::chrono::nanoseconds elapsed);

}  // namespace cli
