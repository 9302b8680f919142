#include "Tool.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "BatchPlan.h"
#include "CommandLine.h"
#include "Conversions.h"
#include "ParallelRunner.h"
#include "Progress.h"
#include "SignalWatch.h"
#include "StandardOutput.h"
#include "TemporaryFiles.h"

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
        if (!line.empty()) writeStandardOutput(line + '\n');
    return result;
}

BatchResult runConversions(const std::vector<Job>& jobs, const Settings& s, Progress& progress,
                           TemporaryFiles& temporaries) {
    const auto convert = s.command == Command::Decode ? decodeFile : encodeFile;
    return runParallel(jobs.size(), s.jobs, progress, [&](std::size_t i) {
        checkPlanned(jobs[i]);
        convert(jobs[i], s, progress, temporaries);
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
    TemporaryFiles temporaries;
    try {
        const SignalWatch signals(temporaries);
        Progress progress(jobs.size(), batch && !s.quiet && ::isatty(STDERR_FILENO));
        result = s.command == Command::Info ? runInfo(jobs, s, progress)
                                            : runConversions(jobs, s, progress, temporaries);
    } catch (const StandardOutputClosed&) {
        return 128 + SIGPIPE;  // quietly, as if the signal had ended the run
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: %s\n", e.what());
        return 1;
    }
    if (batch && !s.quiet && s.command != Command::Info)
        std::fprintf(stderr, "%zu converted, %zu failed\n", result.succeeded, result.failed);
    return result.failed == 0 ? 0 : 1;
}

// Whatever is still buffered for standard output (--help, --version) must
// arrive too: a lost write is a failure, with the system's reason.
int flushStandardOutput(int status) {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return status;
    std::fprintf(stderr, "vantrel: <stdout>: cannot write (%s)\n", std::strerror(errno));
    return status == 0 ? 1 : status;
}

}  // namespace

int runTool(int argc, const char* const* argv) {
    auto outcome = parseCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&outcome)) return flushStandardOutput(*status);
    return flushStandardOutput(run(std::get<Settings>(outcome)));
}

}  // namespace cli
