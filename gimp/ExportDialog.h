#pragma once

#include "ExportSettings.h"

namespace vantrel_gimp {

// What the dialog tells about the image being exported.
struct ExportSubject {
    bool indexed;        // its colour map is kept in the paletted store types
    bool hasTeamColour;  // it has a "Team colour" channel
};

// Shows the export dialog, starting from settings. Returns true, with the
// chosen settings in settings, when the user asks to export.
bool runExportDialog(ExportSettings& settings, const ExportSubject& subject);

}  // namespace vantrel_gimp
