#include "ParallelRunner.h"

#include "StandardOutput.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {

namespace {

// Which item starts k-th: the list is cut into one stretch per thread and
// the starts take the stretches in turn. Neighbouring items are mostly
// files of one folder, and a folder's entries change under one lock of the
// kernel's, so threads working side by side in one folder wait for each
// other there.
std::size_t spread(std::size_t k, std::size_t count, std::size_t stretches) {
    const std::size_t shortLength = count / stretches, longOnes = count % stretches;
    const auto start = [&](std::size_t stretch) {
        return stretch * shortLength + std::min(stretch, longOnes);
    };
    const std::size_t inShortOnes = shortLength * stretches;
    if (k < inShortOnes) return start(k % stretches) + k / stretches;
    return start(k - inShortOnes) + shortLength;  // the last items of the long stretches
}

}  // namespace

BatchResult runParallel(std::size_t count, unsigned threads, Progress& progress,
                        const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::exception_ptr closed;
    std::mutex closedMutex;
    const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), count);
    auto worker = [&] {
        for (std::size_t k; (k = next++) < count;) {
            try {
                work(spread(k, count, helpers));
            } catch (const StandardOutputClosed&) {
                std::lock_guard lock(closedMutex);
                closed = std::current_exception();
                next = count;  // nobody reads what the others would print
            } catch (const std::exception& e) {
                ++failed;
                progress.message(std::string("vantrel: ") + e.what());
            }
            progress.advance();
        }
    };
    {
        std::vector<std::jthread> pool;
        for (std::size_t t = 1; t < helpers; ++t) pool.emplace_back(worker);
        worker();  // the calling thread takes its share too
    }
    if (closed) std::rethrow_exception(closed);
    return {count - failed, failed};
}

}  // namespace cli
