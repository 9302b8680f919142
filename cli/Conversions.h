#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BatchPlan.h"
#include "InfoReport.h"
#include "Progress.h"
#include "Settings.h"
#include "TemporaryFiles.h"

namespace cli {

// The work on one file, through the library's public interface. Each throws
// std::runtime_error with a message that starts with the file's name.
FileInfo inspectFile(const Job& job, const Settings& settings);
// Their temporary outputs are registered with temporaries.
ConversionReport decodeFile(const Job& job, const Settings& settings, Progress& progress,
                            TemporaryFiles& temporaries);
// The palette of --shared-palette, built from every encode job's image and
// mask; inputs that cannot be read are left out (their jobs fail on their own).
std::shared_ptr<const Policy::SharedPalette> buildSharedPalette(const std::vector<Job>& jobs,
                                                                    const Settings& settings,
                                                                    Progress& progress);

ConversionReport encodeFile(const Job& job, const Settings& settings, Progress& progress,
                            TemporaryFiles& temporaries);

// vantrel thumbnail: the first input as a PNG of at most thumbnailSize
// pixels a side, written to the second.
void writeThumbnail(const Settings& settings, TemporaryFiles& temporaries);

}  // namespace cli
