#include "ParallelRunner.h"

#include "StandardOutput.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace cli {

BatchResult runParallel(std::size_t count, unsigned threads, Progress& progress,
                        const std::function<void(std::size_t)>& work) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> failed{0};
    std::exception_ptr closed;
    std::mutex closedMutex;
    auto worker = [&] {
        for (std::size_t i; (i = next++) < count;) {
            try {
                work(i);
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
    const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), count);
    {
        std::vector<std::jthread> pool;
        for (std::size_t t = 1; t < helpers; ++t) pool.emplace_back(worker);
        worker();  // the calling thread takes its share too
    }
    if (closed) std::rethrow_exception(closed);
    return {count - failed, failed};
}

}  // namespace cli
