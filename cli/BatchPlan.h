#pragma once

#include <string>
#include <vector>

#include "Settings.h"

namespace cli {

// One input file and what to make of it. Paths are narrow strings as the
// user gave or the folder scan found them; "-" stands for standard input or
// standard output.
struct Job {
    std::string input;
    std::string output;        // decode: NAME.png, encode: NAME.rle, info: empty
    std::string maskOutput;    // decode: NAME.mask.png, empty when no mask is wanted
    std::string outputFolder;  // the -o folder the outputs stay inside, empty for none
    std::string maskInput;     // encode: the mask PNG, empty when there is none
    bool siblingMask = false;  // maskInput was found beside the input
    std::string error;         // set when the job is known to fail before it runs
};

// The jobs of a run, and what the user should know about how they were
// found (sub-folders left out without -r).
struct BatchPlan {
    std::vector<Job> jobs;
    std::vector<std::string> notes;
};

// Expands folders (descending with -r), skips *.mask.png as images of their
// own, and names every output. Throws UsageError for combinations the tool
// refuses (- among several inputs, --mask for several images, ...).
BatchPlan planBatch(const Settings& settings);

}  // namespace cli
