// PNG files as the encoder's input, decoded exactly (never through a canvas,
// whose premultiplied alpha would change the colours of translucent pixels)
// and read the way the vantrel tool reads them, so that the page and the tool
// make the same RLE bytes from the same PNG:
// - an 8-bit palette PNG keeps its indices and palette order, with the tRNS
//   values as the palette's opacity;
// - every other colour type and bit depth becomes 8-bit RGBA: 16-bit samples
//   keep their high byte, 1, 2 and 4-bit samples are scaled to 0..255, and a
//   tRNS colour key makes the pixels of that colour transparent.
import { decode as decodePng } from 'fast-png';

// The samples of one PNG as numbers, whatever the bit depth: unpacks 1, 2
// and 4-bit rows, which fast-png leaves packed.
function samplesOf(png) {
  const { width, height, depth, channels, data } = png;
  if (depth >= 8) return data;
  const perRow = width * channels;
  const rowBytes = Math.ceil((perRow * depth) / 8);
  const out = new Uint8Array(perRow * height);
  const mask = (1 << depth) - 1;
  for (let y = 0; y < height; ++y) {
    for (let i = 0; i < perRow; ++i) {
      const bit = i * depth;
      const byte = data[y * rowBytes + (bit >> 3)];
      out[y * perRow + i] = (byte >> (8 - depth - (bit & 7))) & mask;
    }
  }
  return out;
}

// A sample of the PNG's bit depth as 8 bits.
function to8Bits(depth) {
  if (depth === 16) return (v) => v >> 8;
  if (depth === 8) return (v) => v;
  const scale = 255 / ((1 << depth) - 1);
  return (v) => v * scale;
}

function isPalette(png) {
  return png.palette !== undefined;
}

function paletteRgba(png) {
  const out = new Uint8Array(png.palette.length * 4);
  png.palette.forEach((entry, i) => out.set([entry[0], entry[1], entry[2], entry[3] ?? 255], i * 4));
  return out;
}

function checkIndices(indices, paletteSize) {
  for (const index of indices) {
    if (index >= paletteSize) throw new Error('PNG: palette index out of range');
  }
}

function toRgba(png) {
  const { width, height, channels, depth } = png;
  const samples = samplesOf(png);
  const count = width * height;
  const rgba = new Uint8Array(count * 4);
  if (isPalette(png)) {
    const palette = paletteRgba(png);
    checkIndices(samples, palette.length / 4);
    for (let i = 0; i < count; ++i) rgba.set(palette.subarray(samples[i] * 4, samples[i] * 4 + 4), i * 4);
    return rgba;
  }
  const eight = to8Bits(depth);
  const grey = channels <= 2;
  const hasAlpha = channels === 2 || channels === 4;
  const key = png.transparency && png.transparency.length ? png.transparency : null;
  for (let i = 0; i < count; ++i) {
    const s = i * channels;
    const r = samples[s];
    const g = grey ? r : samples[s + 1];
    const b = grey ? r : samples[s + 2];
    let a = hasAlpha ? eight(samples[s + channels - 1]) : 255;
    // The colour key compares the samples at the file's own bit depth.
    if (key && !hasAlpha && (grey ? r === key[0] : r === key[0] && g === key[1] && b === key[2])) a = 0;
    rgba[i * 4] = eight(r);
    rgba[i * 4 + 1] = eight(g);
    rgba[i * 4 + 2] = eight(b);
    rgba[i * 4 + 3] = a;
  }
  return rgba;
}

// The width and height that a PNG's IHDR chunk announces (the signature, then
// the chunk's length and type, then its fields), or null for bytes that do
// not start so; fast-png tells what is wrong with those.
const signature = [137, 80, 78, 71, 13, 10, 26, 10];
function announcedSize(bytes) {
  if (bytes.length < 24 || signature.some((b, i) => bytes[i] !== b)) return null;
  if (String.fromCharCode(...bytes.subarray(12, 16)) !== 'IHDR') return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, 24);
  return { width: view.getUint32(16), height: view.getUint32(20) };
}

// A PNG beyond the limit is refused from its header, before anything of it is
// decoded, in the words of the vantrel tool.
function checkSize(bytes, maxPixels) {
  const size = announcedSize(bytes);
  if (!size || !maxPixels) return;
  const pixels = size.width * size.height;
  if (pixels > maxPixels) {
    throw new Error(`PNG: the image is ${size.width}x${size.height} (${pixels} pixels), ` +
                    `more than the limit of ${maxPixels} pixels allows`);
  }
}

// fast-png reads past the end of a cut-short file with a RangeError of its
// own, or of the inflater it feeds (wrapped as "Error while decompressing
// the data:", which says nothing): such a file is reported as the tool
// reports it. A RangeError of memory the browser would not give is not that.
function isOutOfMemory(error) {
  return /allocation failed/i.test(error.message);
}

function describe(error) {
  const range = error instanceof RangeError ? error : error.cause instanceof RangeError ? error.cause : null;
  if (!range) return error.message;
  return isOutOfMemory(range) ? 'the image is too large for the memory available' : 'end of stream';
}

function decode(bytes, maxPixels) {
  checkSize(bytes, maxPixels);
  try {
    return decodePng(bytes);
  } catch (error) {
    throw new Error(`PNG: ${describe(error)}`);
  }
}

// {width, height, pixels, palette, description}: palette is null for RGBA
// pixels, or the entries (red, green, blue, opacity) that the pixels index.
// A PNG of more than maxPixels pixels (0 or absent: no limit) is refused
// before it is decoded.
export function readPngImage(bytes, { maxPixels = 0 } = {}) {
  const png = decode(bytes, maxPixels);
  const description = png.text?.Description ?? '';
  if (isPalette(png) && png.depth === 8) {
    const palette = paletteRgba(png);
    checkIndices(png.data, palette.length / 4);
    return { width: png.width, height: png.height, pixels: png.data, palette, description };
  }
  return { width: png.width, height: png.height, pixels: toRgba(png), palette: null, description };
}

// A team-colour mask: a greyscale PNG (its grey values) or an 8-bit palette
// PNG (its indices), one byte a pixel; maxPixels as for readPngImage.
export function readPngMask(bytes, { maxPixels = 0 } = {}) {
  const png = decode(bytes, maxPixels);
  if (isPalette(png) && png.depth === 8) {
    checkIndices(png.data, png.palette.length);
    return { width: png.width, height: png.height, mask: png.data };
  }
  if (!isPalette(png) && png.channels === 1) {
    const eight = to8Bits(png.depth);
    return { width: png.width, height: png.height, mask: Uint8Array.from(samplesOf(png), eight) };
  }
  throw new Error('PNG: a mask must be a greyscale or an 8-bit palette PNG');
}
