#pragma once

#include <glib.h>

#include "ExportSettings.h"

namespace vantrel_gimp {

// Writes the drawable of image to path as an RLE file with the settings. In
// the paletted store types an indexed drawable keeps its colour map, in its
// order, with the exact and automatic palettes (the quantizers make a new
// one, as the tool does); the image's "Team colour" channel, when it has
// one, gives the mask.
// Returns false with *error set on failure; an existing file is then kept.
bool exportSprite(const char* path, gint32 image, gint32 drawable, const ExportSettings& settings,
                  GError** error);

}  // namespace vantrel_gimp
