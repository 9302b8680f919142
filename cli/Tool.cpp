#include "Tool.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "BatchPlan.h"
#include "CommandLine.h"
#include "System.h"
#include "Conversions.h"
#include "ImageLimits.h"
#include "InputFile.h"
#include "MemoryBudget.h"
#include "OutputNames.h"
#include "ParallelRunner.h"
#include "Progress.h"
#include "SignalWatch.h"
#include "StandardOutput.h"
#include "StoreTypeHelp.h"
#include "policy/StoreTypes.h"
#include "TemporaryFiles.h"
#include "TerminalText.h"

namespace cli {

namespace {

// A shared palette is the quality quantizer's and needs to read every input
// twice (once for the palette, once to encode).
void checkSharedPalette(const Settings& s) {
    if (!s.sharedPalette) return;
    if (s.quantizer == Quantizer::Octree) throw UsageError("--shared-palette needs --quantizer quality");
    if (std::find(s.inputs.begin(), s.inputs.end(), "-") != s.inputs.end())
        throw UsageError("--shared-palette cannot read standard input");
}

void checkPlanned(const Job& job) {
    if (!job.error.empty()) throw std::runtime_error(job.error);
}

// Runs every job and collects what each printed: its line, or with --json
// its object, failures included. Lines appear in input order once all are
// done, on standard output, so they never mix with the progress bar.
template <class Work>
BatchResult runCollecting(const std::vector<Job>& jobs, const Settings& s, Progress& progress,
                          Work work) {
    std::vector<std::string> lines(jobs.size());
    const auto result = runParallel(jobs.size(), s.jobs, progress, [&](std::size_t i) {
        try {
            checkPlanned(jobs[i]);
            lines[i] = work(jobs[i]);
        } catch (const std::bad_alloc&) {
            const std::runtime_error e(displayName(jobs[i].input) + ": " + tooLargeForMemory);
            if (s.json) lines[i] = failureJsonLine(displayName(jobs[i].input), e.what());
            throw e;
        } catch (const std::exception& e) {
            if (s.json) lines[i] = failureJsonLine(displayName(jobs[i].input), e.what());
            throw;
        }
    });
    // JSON escapes control characters itself; text lines are escaped on a terminal.
    progress.finish();
    for (const auto& line : lines)
        if (!line.empty())
            writeStandardOutput((s.json ? line : forTerminal(line, STDOUT_FILENO)) + '\n');
    return result;
}

BatchResult runJobs(const std::vector<Job>& jobs, const Settings& s, Progress& progress,
                    TemporaryFiles& temporaries, MemoryBudget& memory) {
    if (s.command == Command::Info)
        return runCollecting(jobs, s, progress, [&](const Job& job) {
            const FileInfo info = inspectFile(job, s);
            return s.json ? jsonLine(info) : textLine(info);
        });
    const auto convert = s.command == Command::Decode ? decodeFile : encodeFile;
    return runCollecting(jobs, s, progress, [&](const Job& job) {
        const auto share = memory.reserve(memoryNeed(job, s.command));
        const ConversionReport report = convert(job, s, progress, temporaries);
        return s.json ? jsonLine(report) : std::string();
    });
}

int runThumbnail(const Settings& s) {
    try {
        TemporaryFiles temporaries;
        const SignalWatch signals(temporaries);
        writeThumbnail(s, temporaries);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: %s\n", forTerminal(e.what(), STDERR_FILENO).c_str());
        return 1;
    }
}

int run(const Settings& s) {
    if (s.command == Command::Thumbnail) return runThumbnail(s);
    std::vector<Job> jobs;
    try {
        checkOutputNames(s);
        checkSharedPalette(s);
        BatchPlan plan = planBatch(s);
        jobs = std::move(plan.jobs);
        if (!s.quiet)
            for (const auto& note : plan.notes)
                std::fprintf(stderr, "vantrel: %s\n", forTerminal(note, STDERR_FILENO).c_str());
    } catch (const UsageError& e) {
        printUsageHint(e.what(), commandName(s.command));
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: %s\n", forTerminal(e.what(), STDERR_FILENO).c_str());
        return 1;
    }
    if (s.command == Command::Encode && s.type != 0 && !s.quiet)
        for (const auto& warning : uselessOptionWarnings(s))
            std::fprintf(stderr, "vantrel: warning: %s\n", warning.c_str());
    const bool batch = jobs.size() > 1;
    BatchResult result;
    TemporaryFiles temporaries;
    MemoryBudget memory(MemoryBudget::machineDefault());
    try {
        const SignalWatch signals(temporaries);
        Progress progress(jobs.size(), batch && !s.quiet && ::isatty(STDERR_FILENO));
        Settings run = s;
        // Without -t a file's own type decides, so any may be paletted.
        if (s.sharedPalette && (s.type == 0 || Policy::findStoreType(static_cast<std::uint32_t>(s.type))->paletted))
            run.palette = buildSharedPalette(jobs, s, progress);
        result = runJobs(jobs, run, progress, temporaries, memory);
    } catch (const StandardOutputClosed&) {
        return system::closedOutputStatus();  // quietly, as if the signal had ended the run
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel: %s\n", forTerminal(e.what(), STDERR_FILENO).c_str());
        return 1;
    }
    if (batch && !s.quiet && s.command != Command::Info)
        std::fprintf(stderr, "%zu converted, %zu failed%s\n", result.succeeded, result.failed,
                     s.dryRun ? " (dry run: nothing written)" : "");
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
