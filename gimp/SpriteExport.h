#pragma once

#include <glib.h>

#include "ExportSettings.h"

namespace vantrel_gimp {

// Writes the drawable of image to path as an RLE file with the settings. An
// indexed drawable keeps its palette and its order in the paletted store
// types; the image's "Team colour" channel, when it has one, gives the mask.
// Returns false with *error set on failure; an existing file is then kept.
bool exportSprite(const char* path, gint32 image, gint32 drawable, const ExportSettings& settings,
                  GError** error);

}  // namespace vantrel_gimp
