#pragma once

#include <glib.h>

#include <memory>

#include "vantrel.h"

// Owners of what the C interface hands out, and the bridge from its failures
// to the GError that GIMP shows in its message area.
namespace vantrel_gimp {

struct FailureDeleter {
    void operator()(vantrel_error* failure) const { vantrel_error_free(failure); }
};
using Failure = std::unique_ptr<vantrel_error, FailureDeleter>;

struct ImageDeleter {
    void operator()(vantrel_image* image) const { vantrel_image_free(image); }
};
using DecodedImage = std::unique_ptr<vantrel_image, ImageDeleter>;

struct EncodingDeleter {
    void operator()(vantrel_encoding* encoding) const { vantrel_encoding_free(encoding); }
};
using Encoding = std::unique_ptr<vantrel_encoding, EncodingDeleter>;

// The GError domain of the plug-in; a code is a vantrel_kind.
GQuark failureDomain();

// Sets *error to the library's message, and the system's reason when the
// system refused the file ("Unable to write file. (No space left on
// device)"). GIMP names the file itself ("Opening 'x.rle' failed: ..."), so
// the path is left out.
void setFailure(GError** error, const vantrel_error* failure);

}  // namespace vantrel_gimp
