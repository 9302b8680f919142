/*
 * Packs four separate components into one colour value after checking their range.
 */
#include "host/Color.h"

#include <initializer_list>

#include "host/ArgumentException.h"

namespace Corvisk::Host {

Color Color::FromArgb(int alpha, int red, int green, int blue) {
    for (int component : {alpha, red, green, blue}) {
        if (component < 0 || component > 255)
            throw ArgumentException("Colour components must lie between 0 and 255.");
    }
    // The range check keeps components from spilling into their neighbours: 255, 16, 32, 48 become
    // 0xFF102030.
    return FromArgb(static_cast<std::uint32_t>(alpha) << 24 |
                    static_cast<std::uint32_t>(red) << 16 |
                    static_cast<std::uint32_t>(green) << 8 | static_cast<std::uint32_t>(blue));
}

}  // namespace Corvisk::Host
