#pragma once

#include <string>

#include "BatchPlan.h"
#include "InfoReport.h"
#include "Progress.h"
#include "Settings.h"

namespace cli {

// The work on one file, through the library's public interface. Each throws
// std::runtime_error with a message that starts with the file's name.
FileInfo inspectFile(const Job& job);
ConversionReport decodeFile(const Job& job, const Settings& settings, Progress& progress);
ConversionReport encodeFile(const Job& job, const Settings& settings, Progress& progress);

// vantrel thumbnail: the first input as a PNG of at most thumbnailSize
// pixels a side, written to the second.
void writeThumbnail(const Settings& settings);

}  // namespace cli
