/*
 * Keeps the export choices between exports and turns them into the library's options. There are
 * two stores: a record GIMP holds under kSaveProcedure, shared by all images, and a parasite on
 * each image. An export starts from the parasite, else from the shared record, else from the
 * defaults. Both are raw bytes, so a read takes them only when their size matches and
 * settingsProblem finds nothing wrong. rememberSettings writes both stores, rememberOrigin the
 * parasite alone.
 */
#include "ExportSettings.h"

#include <libgimp/gimp.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Procedures.h"

namespace vantrel_gimp {
namespace {

// The library's store types, "9: palette indices with opacity", labelled once.
class StoreTypeChoices {
public:
    // Two passes, because choices points into the strings: a push_back that regrows labels moves
    // them, and a short string's characters move with it. The pointers are taken once labels has
    // stopped growing.
    StoreTypeChoices() {
        for (std::size_t i = 0; const vantrel_store_type* type = vantrel_store_type_at(i); ++i)
            labels.push_back(std::to_string(type->id) + ": " + type->summary);
        for (std::size_t i = 0; const vantrel_store_type* type = vantrel_store_type_at(i); ++i)
            choices.push_back({static_cast<gint32>(type->id), labels[i].c_str(), type->paletted != 0});
    }
    std::span<const StoreTypeChoice> all() const { return choices; }

private:
    // Owns the characters that choices points into, so it must not change after construction.
    std::vector<std::string> labels;
    std::vector<StoreTypeChoice> choices;
};

const StoreTypeChoices& storeTypes() {
    // Built on the first call and kept until the process ends, so the spans and labels handed out
    // stay valid.
    static const StoreTypeChoices choices;
    return choices;
}

// Rows are found by their number, not their position. Numbers 1 and 2 both always quantize and
// differ only in the quantizer.
constexpr std::array kPaletteModes{
    PaletteModeChoice{3, "Automatic: exact when 256 colours suffice", VANTREL_QUANTIZE_AUTO, VANTREL_QUANTIZER_QUALITY},
    PaletteModeChoice{0, "Exact: every colour kept, at most 256", VANTREL_QUANTIZE_NEVER, VANTREL_QUANTIZER_QUALITY},
    PaletteModeChoice{1, "Quantize: the best palette", VANTREL_QUANTIZE_ALWAYS, VANTREL_QUANTIZER_QUALITY},
    PaletteModeChoice{2, "Octree: the classic quantizer", VANTREL_QUANTIZE_ALWAYS, VANTREL_QUANTIZER_OCTREE},
};

const PaletteModeChoice* findPaletteMode(gint32 mode) {
    const auto* found = std::ranges::find(kPaletteModes, mode, &PaletteModeChoice::paletteMode);
    return found == kPaletteModes.end() ? nullptr : found;
}

bool isStoreType(gint32 storeType) {
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    return storeType >= 0 && vantrel_find_store_type(static_cast<uint32_t>(storeType)) != nullptr;
}

// Settings kept by an older or foreign build are ignored, not trusted.
ExportSettings validOr(const ExportSettings& candidate, const ExportSettings& fallback) {
    // The fallback is not checked here: callers pass the defaults or a result of lastSettings.
    return settingsProblem(candidate) ? fallback : candidate;
}

void attachSettings(gint32 image, const ExportSettings& settings) {
    // The persistent flag makes GIMP save the parasite with the image in its own file format.
    GimpParasite* parasite =
        gimp_parasite_new(kSettingsParasite, GIMP_PARASITE_PERSISTENT, sizeof settings, &settings);
    gimp_image_attach_parasite(image, parasite);
    gimp_parasite_free(parasite);
}

}  // namespace

std::span<const StoreTypeChoice> storeTypeChoices() { return storeTypes().all(); }
std::span<const PaletteModeChoice> paletteModeChoices() { return kPaletteModes; }

bool isPaletted(gint32 storeType) {
    // A negative or unknown store type counts as having no palette.
    const vantrel_store_type* type =
        storeType >= 0 ? vantrel_find_store_type(static_cast<uint32_t>(storeType)) : nullptr;
    return type && type->paletted;
}

const char* settingsProblem(const ExportSettings& settings) {
    if (!isStoreType(settings.storeType)) return "The store type must be 1, 3, 6, 7, 8 or 9.";
    // Checked for every store type, so store type 3 with a depth of 0 is refused too.
    if (settings.paletteDepth != 16 && settings.paletteDepth != 32)
        return "The palette depth must be 16 or 32.";
    if (!findPaletteMode(settings.paletteMode))
        return "The palette mode must be 0 (exact), 1 (quantize), 2 (octree) or 3 (automatic).";
    if (settings.dither != FALSE && settings.dither != TRUE) return "Dithering must be 0 or 1.";
    return nullptr;
}

Options encodeOptions(const ExportSettings& settings) {
    Options options(vantrel_options_new());
    // An unknown mode also gives null. Store type and depth are cast unchecked, so settings must
    // have passed settingsProblem.
    const PaletteModeChoice* mode = findPaletteMode(settings.paletteMode);
    if (!options || !mode) return nullptr;
    vantrel_options_set_store_type(options.get(), static_cast<uint32_t>(settings.storeType));
    vantrel_options_set_palette_depth(options.get(), static_cast<uint32_t>(settings.paletteDepth));
    vantrel_options_set_quantize(options.get(), mode->quantize);
    vantrel_options_set_quantizer(options.get(), mode->quantizer);
    vantrel_options_set_dither(options.get(), settings.dither ? 1 : 0);
    return options;
}

ExportSettings lastSettings() {
    ExportSettings kept;
    // gimp_get_data copies all it holds without asking for the room available, so the size is
    // compared first. It is 0 when nothing was kept.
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
        settings = validOr(ofImage, settings);
    }
    gimp_parasite_free(parasite);
    return settings;
}

void rememberSettings(gint32 image, const ExportSettings& settings) {
    gimp_set_data(kSaveProcedure, &settings, sizeof settings);
    attachSettings(image, settings);
}

void rememberOrigin(gint32 image, gint32 storeType, gint32 paletteDepth) {
    // The shared record is left alone, so opening a file does not change where exports of other
    // images start.
    ExportSettings settings = lastSettings();
    settings.storeType = storeType;
    settings.paletteDepth = paletteDepth;
    attachSettings(image, settings);
}

}  // namespace vantrel_gimp
