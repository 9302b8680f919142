#pragma once

#include <cstdint>
#include <vector>

namespace examples {

// One small picture drawn by code: ARGB pixels (alpha in the top byte) and,
// for sprites meant for the paletted store types, a team-colour mask.
struct Sprite {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;
    std::vector<std::uint8_t> mask;  // empty: no mask
};

Sprite drawGem();     // faceted gem with a team-coloured band, soft rim
Sprite drawBanner();  // opaque pennant whose cloth is team colour
Sprite drawCoin();    // opaque gold coin in 16-bit colours
Sprite drawOrb();     // glowing orb whose halo fades out
Sprite drawShadow();  // hard elliptic shadow
Sprite drawHaze();    // soft elliptic shadow
Sprite drawSky();     // a smooth gradient with far more than 256 colours

}  // namespace examples
