#pragma once

#include <glib.h>

#include <memory>
#include <span>

#include "vantrel.h"

namespace vantrel_gimp {

// What the export dialog asks and a script passes: a plain record, because
// GIMP keeps it byte for byte (gimp_set_data and the image's parasite).
struct ExportSettings {
    gint32 storeType = 9;
    gint32 paletteDepth = 32;
    gint32 paletteMode = 3;  // a PaletteModeChoice: automatic
    gint32 dither = FALSE;
};

// A store type of the library's table, labelled for the dialog.
struct StoreTypeChoice {
    gint32 storeType;
    const char* label;
    bool paletted;  // palette depth, palette and team colour apply
};

// The palette choices of the dialog and of the procedure's palette-mode
// argument (its numbers are the procedure's), as the library's choices.
struct PaletteModeChoice {
    gint32 paletteMode;
    const char* label;
    vantrel_quantize quantize;
    vantrel_quantizer quantizer;
};

std::span<const StoreTypeChoice> storeTypeChoices();
std::span<const PaletteModeChoice> paletteModeChoices();
bool isPaletted(gint32 storeType);

// Why the settings cannot be used, or nullptr when they can.
const char* settingsProblem(const ExportSettings& settings);

struct OptionsFree {
    void operator()(vantrel_options* options) const { vantrel_options_free(options); }
};
using Options = std::unique_ptr<vantrel_options, OptionsFree>;
// The library's options for valid settings; null when out of memory.
Options encodeOptions(const ExportSettings& settings);

// Where an export starts: the settings the image was opened or last exported
// with, else the last settings used.
ExportSettings initialSettings(gint32 image);
// The last settings used, or the defaults.
ExportSettings lastSettings();
// Keeps the settings for the next export, of this image and of any other.
void rememberSettings(gint32 image, const ExportSettings& settings);
// Gives an image that was opened from a file the file's store type and
// palette depth, with the last settings used for the rest.
void rememberOrigin(gint32 image, gint32 storeType, gint32 paletteDepth);

}  // namespace vantrel_gimp
