#include "Tool.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <stdexcept>
#include <vector>

#include "BatchPlan.h"
#include "CommandLine.h"
#include "Conversions.h"
#include "ParallelRunner.h"
#include "Progress.h"

namespace cli {

namespace {

void checkPlanned(const Job& job) {
    if (!job.error.empty()) throw std::runtime_error(job.error);
}

// Info lines are collected and printed in input order once all are read.
BatchResult runInfo(const std::vector<Job>& jobs, const Settings& s, Progress& progress) {
    std::vector<std::string> lines(jobs.size());
    const auto result = runParallel(jobs.size(), s.jobs, progress, [&](std::size_t i) {
        checkPlanned(jobs[i]);
        const FileInfo info = inspectFile(jobs[i]);
        lines[i] = s.json ? jsonLine(info) : textLine(info);
    });
    for (const auto& line : lines)
        if (!line.empty()) std::cout << line << '\n';
    return result;
}

BatchResult runConversions(const std::vector<Job>& jobs, const Settings& s, Progress& progress) {
    const auto convert = s.command == Command::Decode ? decodeFile : encodeFile;
    return runParallel(jobs.size(), s.jobs, progress, [&](std::size_t i) {
        checkPlanned(jobs[i]);
        convert(jobs[i], s, progress);
    });
}

int run(const Settings& s) {
    std::vector<Job> jobs;
    try {
        jobs = planBatch(s);
    } catch (const UsageError& e) {
        printUsageHint(e.what());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: %s\n", e.what());
        return 1;
    }
    const bool batch = jobs.size() > 1;
    BatchResult result;
    {
        Progress progress(jobs.size(), batch && !s.quiet && ::isatty(STDERR_FILENO));
        result = s.command == Command::Info ? runInfo(jobs, s, progress)
                                            : runConversions(jobs, s, progress);
    }
    if (batch && !s.quiet && s.command != Command::Info)
        std::fprintf(stderr, "%zu converted, %zu failed\n", result.succeeded, result.failed);
    return result.failed == 0 ? 0 : 1;
}

}  // namespace

int runTool(int argc, const char* const* argv) {
    auto outcome = parseCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&outcome)) return *status;
    return run(std::get<Settings>(outcome));
}

}  // namespace cli
