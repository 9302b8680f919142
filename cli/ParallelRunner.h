#pragma once

#include <cstddef>
#include <functional>

#include "Progress.h"

namespace cli {

struct BatchResult {
    std::size_t succeeded = 0;
    std::size_t failed = 0;
};

// Runs work(i) for every i below count on up to `threads` threads, each
// taking the next item as it becomes free; with several threads the items
// start spread over the list rather than in its order (with one, in order). A work item that throws counts
// as failed and its message goes to stderr as "vantrel: " and the message;
// the other items go on. StandardOutputClosed stops the run: no further
// item starts, and it is thrown again once the running ones are done.
BatchResult runParallel(std::size_t count, unsigned threads, Progress& progress,
                        const std::function<void(std::size_t)>& work);

}  // namespace cli
