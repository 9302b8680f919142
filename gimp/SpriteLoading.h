#pragma once

#include <glib.h>

namespace vantrel_gimp {

// Opens the RLE file at path as a new image: one layer named after the file,
// indexed with the file's palette for store type 1 and RGBA otherwise, the
// team-colour mask as the "Team colour" channel when the file has one, and
// the file's description as the image comment. Returns the image, or -1 with
// *error set.
gint32 loadSprite(const char* path, GError** error);

}  // namespace vantrel_gimp
