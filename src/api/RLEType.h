#pragma once

#include <cstdint>

namespace Corvisk {

// The store type of an RLE file to write; each value is the store-type number.
enum class RLEType : std::int32_t {
    Type9 = 9,  // paletted, with 5-bit opacity
    Type8 = 8,  // 16-bit colours with 5-bit opacity
    Type7 = 7,  // shadows with opacity
    Type6 = 6,  // shadows
    Type3 = 3,  // 16-bit colours
    Type1 = 1,  // paletted
};

}  // namespace Corvisk
