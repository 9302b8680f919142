/*
 * Holds the lists of export choices, checks settings against them and keeps settings between
 * exports. They are stored as raw bytes in two places: GIMP's session data, shared by all images,
 * and a parasite on the image. Reading goes from the parasite to the session data to the defaults,
 * and a record of the wrong size or with a bad value is passed over whole. Writing after an export
 * fills both places, while opening a file touches only the image.
 */
#include "ExportSettings.h"

#include <libgimp/gimp.h>

#include <algorithm>
#include <array>

#include "Procedures.h"

namespace vantrel_gimp {
namespace {

// The order here is the order in the dialog. A new row also makes its type valid in
// settingsProblem, whose message lists the numbers separately and has to be changed with it.
constexpr std::array kStoreTypes{
    StoreTypeChoice{1, "1: palette indices", true},
    StoreTypeChoice{9, "9: palette indices with opacity", true},
    StoreTypeChoice{3, "3: 16-bit colour", false},
    StoreTypeChoice{8, "8: 16-bit colour with opacity", false},
    StoreTypeChoice{6, "6: shadow", false},
    StoreTypeChoice{7, "7: shadow with opacity", false},
};

constexpr std::array kPaletteModes{
    PaletteModeChoice{VANTREL_PALETTE_AUTO, "Automatic: exact when 256 colours suffice"},
    PaletteModeChoice{VANTREL_PALETTE_EXACT, "Exact: every colour kept, at most 256"},
    PaletteModeChoice{VANTREL_PALETTE_QUANTIZE, "Quantize: the best palette"},
    PaletteModeChoice{VANTREL_PALETTE_OCTREE, "Octree: the classic quantizer"},
};

bool isPaletteMode(gint32 mode) {
    return std::ranges::any_of(kPaletteModes,
                               [mode](const auto& choice) { return choice.paletteMode == mode; });
}

bool isStoreType(gint32 storeType) {
    return std::ranges::any_of(
        kStoreTypes, [storeType](const auto& choice) { return choice.storeType == storeType; });
}

// Settings kept by an older or foreign build are ignored, not trusted.
ExportSettings validOr(const ExportSettings& candidate, const ExportSettings& fallback) {
    return settingsProblem(candidate) ? fallback : candidate;
}

void attachSettings(gint32 image, const ExportSettings& settings) {
    // The persistent flag makes GIMP save the parasite with the image in its own format. Attaching
    // copies it, so the local one is freed here.
    GimpParasite* parasite =
        gimp_parasite_new(kSettingsParasite, GIMP_PARASITE_PERSISTENT, sizeof settings, &settings);
    gimp_image_attach_parasite(image, parasite);
    gimp_parasite_free(parasite);
}

}  // namespace

std::span<const StoreTypeChoice> storeTypeChoices() { return kStoreTypes; }
std::span<const PaletteModeChoice> paletteModeChoices() { return kPaletteModes; }

bool isPaletted(gint32 storeType) {
    const auto* found = std::ranges::find(kStoreTypes, storeType, &StoreTypeChoice::storeType);
    // An unknown store type counts as not paletted; the test against end must come first, as end
    // cannot be dereferenced.
    return found != kStoreTypes.end() && found->paletted;
}

// Reports the first problem found. validOr uses the pointer as a truth value, so nullptr has to
// stay the answer for usable settings.
const char* settingsProblem(const ExportSettings& settings) {
    if (!isStoreType(settings.storeType)) return "The store type must be 1, 3, 6, 7, 8 or 9.";
    if (settings.paletteDepth != 16 && settings.paletteDepth != 32)
        return "The palette depth must be 16 or 32.";
    if (!isPaletteMode(settings.paletteMode))
        return "The palette mode must be 0 (exact), 1 (quantize), 2 (octree) or 3 (automatic).";
    if (settings.dither != FALSE && settings.dither != TRUE) return "Dithering must be 0 or 1.";
    return nullptr;
}

// Expects settings that settingsProblem accepts: the casts check nothing, and a negative number
// would turn into a large unsigned one.
vantrel_encode_options encodeOptions(const ExportSettings& settings) {
    return {static_cast<uint32_t>(settings.storeType), static_cast<uint32_t>(settings.paletteDepth),
            static_cast<vantrel_palette_mode>(settings.paletteMode), settings.dither};
}

ExportSettings lastSettings() {
    ExportSettings kept;
    // gimp_get_data copies as many bytes as were stored, so the size must match before kept is
    // filled. With nothing stored the size is 0 and the defaults are returned.
    if (gimp_get_data_size(kSaveProcedure) == sizeof kept) {
        gimp_get_data(kSaveProcedure, &kept);
        return validOr(kept, ExportSettings{});
    }
    return {};
}

ExportSettings initialSettings(gint32 image) {
    ExportSettings settings = lastSettings();
    GimpParasite* parasite = gimp_image_get_parasite(image, kSettingsParasite);
    if (!parasite) return settings;
    if (gimp_parasite_data_size(parasite) == sizeof settings) {
        ExportSettings ofImage;
        std::copy_n(static_cast<const char*>(gimp_parasite_data(parasite)), sizeof ofImage,
                    reinterpret_cast<char*>(&ofImage));
        // One bad field rejects the whole record: a parasite with store type 5 leaves the last
        // settings in force, its depth and mode included.
        settings = validOr(ofImage, settings);
    }
    // GIMP hands out a copy of the parasite, which is freed here whether or not its contents were
    // used.
    gimp_parasite_free(parasite);
    return settings;
}

void rememberSettings(gint32 image, const ExportSettings& settings) {
    gimp_set_data(kSaveProcedure, &settings, sizeof settings);
    attachSettings(image, settings);
}

void rememberOrigin(gint32 image, gint32 storeType, gint32 paletteDepth) {
    // The session data is only read, so opening a file does not change where exports of other
    // images start.
    ExportSettings settings = lastSettings();
    settings.storeType = storeType;
    settings.paletteDepth = paletteDepth;
    attachSettings(image, settings);
}

}  // namespace vantrel_gimp
