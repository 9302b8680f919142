#pragma once

#include <glib.h>

namespace vantrel_gimp {

// Opens the RLE file at path as a new image: one layer named after the file,
// indexed with the file's palette for store type 1 and RGBA otherwise, the
// team-colour mask as the "Team colour" channel when the file has one, and
// the file's description as the image comment. Returns the image, or -1 with
// *error set.
gint32 loadSprite(const char* path, GError** error);

// A new RGBA image no larger than size on either side that shows the RLE
// file at path, for GIMP's thumbnails: as many of its rows as it has,
// decoded one at a time and averaged across, so the cost follows size and
// the sprite's width, not its area. Sets *width and *height to the
// sprite's. Returns the image, or -1 with *error set.
gint32 loadThumbnail(const char* path, gint size, gint* width, gint* height, GError** error);

}  // namespace vantrel_gimp
