#pragma once

#include "api/RLEPaletteDepth.h"
#include "api/RLEType.h"
#include "host/Export.h"

namespace Corvisk {

// How WriteRLE writes a file. A default value has every field 0 or false,
// which the writer refuses (store type 0). UseTeamColor is kept for callers
// but does not change the file: the mask bitmap decides the team colours.
struct CORVISK_API RLEExportOptions {
    RLEType Type{};
    bool UseDithering = false;
    bool UseTeamColor = false;
    bool UseQuantization = false;
    RLEPaletteDepth PaletteDepth{};

    constexpr RLEExportOptions() = default;
    // Note the argument order differs from the field order.
    constexpr RLEExportOptions(RLEType type, bool useDithering, bool useQuantization,
                               bool useTeamColor, RLEPaletteDepth paletteDepth)
        : Type(type), UseDithering(useDithering), UseTeamColor(useTeamColor),
          UseQuantization(useQuantization), PaletteDepth(paletteDepth) {}
};

}  // namespace Corvisk
