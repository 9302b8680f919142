#pragma once

#include <glib.h>

#include <span>

#include "vantrel.h"

namespace vantrel_gimp {

// What the export dialog asks and a script passes: a plain record, because
// GIMP keeps it byte for byte (gimp_set_data and the image's parasite).
struct ExportSettings {
    gint32 storeType = 9;
    gint32 paletteDepth = 32;
    gint32 paletteMode = VANTREL_PALETTE_AUTO;
    gint32 dither = FALSE;
};

struct StoreTypeChoice {
    gint32 storeType;
    const char* label;
    bool paletted;  // palette depth, palette and team colour apply
};

struct PaletteModeChoice {
    gint32 paletteMode;
    const char* label;
};

std::span<const StoreTypeChoice> storeTypeChoices();
std::span<const PaletteModeChoice> paletteModeChoices();
bool isPaletted(gint32 storeType);

// Why the settings cannot be used, or nullptr when they can.
const char* settingsProblem(const ExportSettings& settings);

vantrel_encode_options encodeOptions(const ExportSettings& settings);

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
