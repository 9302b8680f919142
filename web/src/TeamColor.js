// The team-colour preview (the same rule as `vantrel decode --team-color`):
// each pixel moves towards the team colour scaled by its own brightness, as
// far as its mask value says. Integer maths, truncating division:
//   l = (77 r + 150 g + 29 b + 128) >> 8
//   t = (T l + 127) / 255                 for each team channel T
//   out = (c (255 - m) + t m + 127) / 255 for each channel c, mask value m
// Opacity is left as it is, and a mask value of 0 leaves the pixel unchanged.
export function tint(rgba, mask, [teamRed, teamGreen, teamBlue]) {
  const out = new Uint8ClampedArray(rgba);
  const team = [teamRed, teamGreen, teamBlue];
  for (let p = 0, i = 0; p < mask.length; ++p, i += 4) {
    const m = mask[p];
    if (m === 0) continue;
    const l = (77 * rgba[i] + 150 * rgba[i + 1] + 29 * rgba[i + 2] + 128) >> 8;
    for (let c = 0; c < 3; ++c) {
      const t = Math.trunc((team[c] * l + 127) / 255);
      out[i + c] = Math.trunc((rgba[i + c] * (255 - m) + t * m + 127) / 255);
    }
  }
  return out;
}

// "#rrggbb" as [red, green, blue].
export function parseHexColor(text) {
  const match = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(text);
  if (!match) throw new Error(`not a colour: ${text}`);
  return match.slice(1).map((hex) => parseInt(hex, 16));
}
