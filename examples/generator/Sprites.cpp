/*
 * Draws the example sprites from fixed formulas, without any input, so a drawing function gives
 * the same picture on each call. Each one starts from a fully transparent canvas made by blank,
 * then stores colours packed by argb for the pixels its shape covers. Pixels lie row by row, and
 * the width is written out both in the call to blank and in the index y * width + x, so the two
 * must be changed together.
 */
#include "Sprites.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace examples {

namespace {

// Clamping keeps a large component from spilling into its neighbour: the coin's pixel (5, 6) has
// shine 66, so red 266 becomes 255. The unsigned type makes the shift by 24 well defined.
std::uint32_t argb(int a, int r, int g, int b) {
    auto c = [](int v) { return static_cast<std::uint32_t>(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Without withMask the mask vector stays empty, which is how a sprite says it has none.
Sprite blank(std::uint32_t w, std::uint32_t h, bool withMask) {
    Sprite s{w, h, std::vector<std::uint32_t>(std::size_t{w} * h, 0), {}};
    if (withMask) s.mask.assign(std::size_t{w} * h, 0);
    return s;
}

// Distance of (x, y) from the centre of an ellipse, 1 on its rim.
double ellipse(double x, double y, double cx, double cy, double rx, double ry) {
    return std::hypot((x - cx) / rx, (y - cy) / ry);
}

}  // namespace

Sprite drawGem() {
    Sprite s = blank(24, 24, true);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            // Column 0 and row 0 give at least 12, so they stay transparent and the diamond spans
            // 1 to 23.
            const int d = std::abs(x - 12) + std::abs(y - 12);  // diamond
            if (d > 11) continue;
            const std::size_t i = static_cast<std::size_t>(y) * 24 + x;
            // Numbers the quadrants 0 to 3, giving light 120 to 225, brightest at the upper left.
            const int facet = (x < 12) + 2 * (y < 12);
            const int light = 120 + facet * 35;
            s.argb[i] = argb(d == 11 ? 132 : 255, light / 3, light / 2, light);
            if (std::abs(y - 12) <= 2)
                s.mask[i] = static_cast<std::uint8_t>(255 - 40 * std::abs(y - 12));
        }
    return s;
}

Sprite drawBanner() {
    Sprite s = blank(20, 28, true);
    for (int y = 0; y < 28; ++y)
        for (int x = 0; x < 20; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 20 + x;
            if (x < 2) {
                // Cloth fills rows 2 to 19; below row 12 its right edge loses a pixel per row, so
                // row 19 ends at x = 12.
                s.argb[i] = argb(255, 110, 70, 30);  // pole
            } else if (y >= 2 && y < 20 && x < 20 - (y > 12 ? (y - 12) : 0)) {
                // The stripe shade also goes into the mask, so the folds show in both.
                const int fold = (x / 4) % 2 ? 200 : 170;
                s.argb[i] = argb(255, fold, fold / 5, fold / 6);
                s.mask[i] = static_cast<std::uint8_t>(fold);
            }
        }
    return s;
}

Sprite drawCoin() {
    Sprite s = blank(16, 16, false);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const double d = ellipse(x + 0.5, y + 0.5, 8, 8, 7.5, 7.5);
            if (d > 1) continue;
            const int shine = static_cast<int>(60 * (1 - d)) + (x + y < 12 ? 30 : 0);
            s.argb[static_cast<std::size_t>(y) * 16 + x] = argb(255, 200 + shine, 160 + shine, 40);
        }
    return s;
}

Sprite drawOrb() {
    Sprite s = blank(24, 24, false);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const double d = ellipse(x + 0.5, y + 0.5, 12, 12, 11.5, 11.5);
            if (d > 1) continue;
            // Both branches meet at 255 where d is 0.55; from there opacity falls evenly to 0 at
            // the rim, with 127 at d = 0.775.
            const int core = d < 0.55 ? 255 : static_cast<int>(255 * (1 - d) / 0.45);
            s.argb[static_cast<std::size_t>(y) * 24 + x] =
                argb(core, 90, 160 + static_cast<int>(90 * (1 - d)), 255);
        }
    return s;
}

Sprite drawShadow() {
    Sprite s = blank(28, 12, false);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 28; ++x)
            if (ellipse(x + 0.5, y + 0.5, 14, 6, 13.5, 5.5) <= 1)
                s.argb[static_cast<std::size_t>(y) * 28 + x] = argb(132, 0, 0, 0);
    return s;
}

Sprite drawHaze() {
    Sprite s = blank(28, 12, false);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 28; ++x) {
            // The half-pixel offset measures from pixel centres, which keeps the ellipse
            // symmetric. Halfway out, at d = 0.5, the opacity is 105.
            const double d = ellipse(x + 0.5, y + 0.5, 14, 6, 13.5, 5.5);
            if (d <= 1)
                s.argb[static_cast<std::size_t>(y) * 28 + x] =
                    argb(static_cast<int>(140 * (1 - d * d)), 0, 0, 0);
        }
    return s;
}

Sprite drawSky() {
    Sprite s = blank(32, 24, true);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * 32 + x;
            // Red fixes the column and blue the row, so all 768 pixels differ; no component
            // reaches the clamp.
            s.argb[i] = argb(255, 40 + 4 * x, 90 + 3 * y + x, 230 - 2 * y);
            if (y >= 20) s.mask[i] = static_cast<std::uint8_t>(8 * x);  // a team-coloured horizon
        }
    return s;
}

}  // namespace examples
