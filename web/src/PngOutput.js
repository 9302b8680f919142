// Exact PNG files of decoded sprites: every byte of the image goes into the
// file as it is (no canvas, so no premultiplied-alpha rounding).
import { encode as encodePng } from 'fast-png';

// An 8-bit RGBA PNG; the description goes into a "Description" text chunk,
// as the vantrel tool writes it.
export function rgbaPng(rgba, width, height, description = '') {
  const text = description ? { Description: description } : undefined;
  return encodePng({ width, height, data: new Uint8Array(rgba.buffer, rgba.byteOffset, rgba.length),
                     depth: 8, channels: 4, text });
}

// The team-colour mask as an 8-bit greyscale PNG.
export function maskPng(mask, width, height) {
  return encodePng({ width, height, data: mask, depth: 8, channels: 1 });
}
