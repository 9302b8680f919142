#pragma once

#include <string>

#include "BatchPlan.h"
#include "InfoReport.h"
#include "Progress.h"
#include "Settings.h"
#include "TemporaryFiles.h"

namespace cli {

// The work on one file, through the library's public interface. Each throws
// std::runtime_error with a message that starts with the file's name.
FileInfo inspectFile(const Job& job);
// Their temporary outputs are registered with temporaries.
void decodeFile(const Job& job, const Settings& settings, Progress& progress,
                TemporaryFiles& temporaries);
void encodeFile(const Job& job, const Settings& settings, Progress& progress,
                TemporaryFiles& temporaries);

}  // namespace cli
