// Vantrel in JavaScript: probe, decode and encode RLE sprite files through the
// library's C interface compiled to WebAssembly. Works in a page, a Worker and
// Node.js; every call runs synchronously on the caller's thread.
//
//   import { probe, decode, decodeInPlace, encode } from './vantrel.mjs';
//   const sprite = decode(bytes);   // {width, height, storeType, description, rgba, mask}
//   const frame = decodeInPlace(bytes);  // the same, rgba and mask views of the module's memory
//   const file = encode(sprite.rgba, sprite.width, sprite.height, { storeType: 9 });
//   const { bytes, palette, losses, warnings } = encodeDetailed(sprite.rgba, sprite.width, sprite.height, { storeType: 6 });
//
// Failures throw a VantrelError with the library's message and its kind.
import createCore from './vantrel-core.mjs';

const core = await createCore();

// The failure kinds of the C interface, in the order of its enum.
const kinds = [
  'ok', 'invalid-file', 'truncated', 'too-large', 'limit-exceeded',
  'unsupported', 'invalid-argument', 'io', 'out-of-memory', 'too-many-colors',
];

export class VantrelError extends Error {
  constructor(kind, message, fileName) {
    super(message);
    this.name = 'VantrelError';
    this.kind = kind;          // e.g. 'truncated'; see kinds above
    this.fileName = fileName;  // what the caller named the input, or ''
  }
}

// Byte offsets of the C structs in wasm32 (4-byte pointers and size_t);
// web/wasm/StructLayout.c checks them against the header when it is compiled.
const info = {
  width: 0, height: 4, storeType: 8, paletteDepth: 12, colorCount: 16, hasMask: 20,
  description: 24, descriptionSize: 96, palette: 120, size: 1144,
};
const decodedImage = {
  pixels: info.size + 4, stride: info.size + 8, mask: info.size + 12, maskStride: info.size + 16,
};
const view = {
  width: 0, height: 4, layout: 8, pixels: 12, stride: 16, mask: 20, maskStride: 24,
  palette: 28, paletteSize: 32, size: 36,
};
const limits = { maxPixels: 0, maxInputBytes: 8, size: 16 };
const storeType = {
  id: 0, name: 4, paletted: 8, opacityBits: 12, colours: 16, maskKept: 20, stores: 24, opacity: 28, summary: 32,
};
const layouts = { rgba8: 1, indexed8: 3 };
// JavaScript's spellings of the library's choices (vantrel_quantize, vantrel_quantizer).
const quantizeValues = new Map([[false, 0], [true, 1], ['auto', 2]]);
const quantizerValues = { quality: 0, octree: 1 };
// vantrel_palette, and the bits of vantrel_encoding_losses, by name.
const palettesUsed = [null, 'exact', 'kept', 'quantized'];
const lossBits = [[1, 'colours'], [2, 'mask'], [4, 'mask-by-depth'], [8, 'partial-opacity']];

const textDecoder = new TextDecoder();
const textEncoder = new TextEncoder();

// The views are fetched anew each time: they change when the memory grows.
// Every field read or written is 4-byte aligned (wasm32 is little-endian).
const heap = () => core.HEAPU8;
const u32 = (ptr) => core.HEAPU32[ptr >>> 2];

function setU32(ptr, value) {
  core.HEAPU32[ptr >>> 2] = value;
}

function setU64(ptr, value) {
  core.HEAPU32[ptr >>> 2] = value % 2 ** 32;
  core.HEAPU32[(ptr >>> 2) + 1] = Math.floor(value / 2 ** 32);
}

// A number option as the library takes it: a whole number from 0 to max
// (absent: fallback). Anything else is refused by name, never wrapped into
// range: -1 is no "no limit", and 2 ** 32 + 9 no store type 9.
function wholeOption(options, name, max, fallback) {
  const value = options[name] ?? fallback;
  if (!Number.isSafeInteger(value) || value < 0 || value > max) {
    throw new VantrelError('invalid-argument', `${name} must be a whole number from 0 to ${max}, not ${value}.`, '');
  }
  return value;
}

// Where the NUL-terminated string at ptr ends, within maxSize bytes.
function cStringEnd(bytes, ptr, maxSize) {
  let end = ptr;
  while (end - ptr < maxSize && bytes[end] !== 0) ++end;
  return end;
}

function cString(ptr, maxSize = Infinity) {
  const bytes = heap();
  return textDecoder.decode(bytes.subarray(ptr, cStringEnd(bytes, ptr, maxSize)));
}

// The description of the last file read, kept with its bytes: files in a row
// mostly share one, and comparing a few bytes costs less than decoding them.
const lastDescription = { bytes: new Uint8Array(0), text: '' };

function descriptionAt(ptr) {
  const bytes = heap();
  const end = cStringEnd(bytes, ptr, info.descriptionSize);
  const kept = lastDescription.bytes;
  let same = kept.length === end - ptr;
  for (let i = 0; same && i < kept.length; ++i) same = kept[i] === bytes[ptr + i];
  if (!same) {
    lastDescription.bytes = bytes.slice(ptr, end);
    lastDescription.text = textDecoder.decode(lastDescription.bytes);
  }
  return lastDescription.text;
}

// Runs body with scratch memory that is freed afterwards, whatever happens;
// alloc(n) hands out zeroed blocks, copy(bytes) a block holding the bytes.
function withMemory(body) {
  const blocks = [];
  const take = (size) => {
    const ptr = core._malloc(Math.max(size, 1));
    if (!ptr) throw new VantrelError('out-of-memory', 'Out of memory.', '');
    blocks.push(ptr);
    return ptr;
  };
  const alloc = (size) => {
    const ptr = take(size);
    heap().fill(0, ptr, ptr + size);
    return ptr;
  };
  const copy = (bytes) => {
    const ptr = take(bytes.length);
    heap().set(bytes, ptr);
    return ptr;
  };
  try {
    return body(alloc, copy);
  } finally {
    for (const ptr of blocks) core._free(ptr);
  }
}

function asBytes(data, what) {
  if (data instanceof Uint8Array || data instanceof Uint8ClampedArray) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  throw new TypeError(`${what} must be bytes (Uint8Array, ArrayBuffer or a typed array)`);
}

// Throws the error a C call reported through the pointer at errorSlot.
function check(status, errorSlot, fileName) {
  if (status === 0) return;
  const error = u32(errorSlot);
  const kind = kinds[error ? core._vantrel_error_kind(error) : status] ?? 'unknown';
  const message = error ? cString(core._vantrel_error_message(error)) : `Failed (${kind}).`;
  if (error) core._vantrel_error_free(error);
  throw new VantrelError(kind, message, fileName);
}

function readInfo(ptr) {
  const { width, height, storeType, description } = readHeader(ptr);
  const paletteDepth = u32(ptr + info.paletteDepth);
  return {
    width,
    height,
    storeType,
    description,
    paletteDepth,
    colorCount: u32(ptr + info.colorCount),
    hasMask: u32(ptr + info.hasMask) !== 0,
    palette: paletteDepth ? heap().slice(ptr + info.palette, ptr + info.palette + 1024) : null,
  };
}

// The fields decode() hands on.
function readHeader(ptr) {
  return {
    width: u32(ptr + info.width),
    height: u32(ptr + info.height),
    storeType: u32(ptr + info.storeType),
    description: descriptionAt(ptr + info.description),
  };
}

// Memory that probe and decode take once and keep, instead of a malloc and
// free of each struct and slot per call: the calls are synchronous, so one
// runs at a time. Inputs up to keptInputBytes stay in one block that grows
// to the largest seen; a larger one gets a block of its own for the call.
const keptInputBytes = 1 << 20;
const scratch = (() => {
  const ptr = core._malloc(info.size + limits.size + 8);
  if (!ptr) throw new VantrelError('out-of-memory', 'Out of memory.', '');
  return { info: ptr, limits: ptr + info.size, imageSlot: ptr + info.size + limits.size,
           errorSlot: ptr + info.size + limits.size + 4, input: 0, inputCapacity: 0 };
})();

// The library's default limits, which an option left out keeps: every door
// reads with them unless its caller raises or lifts them (0). (wasm32's C
// ABI returns a struct through a pointer given first.)
const defaultLimits = (() => {
  core._vantrel_default_limits(scratch.limits);
  const u64 = (ptr) => u32(ptr) + u32(ptr + 4) * 2 ** 32;
  return { maxPixels: u64(scratch.limits + limits.maxPixels), maxInputBytes: u64(scratch.limits + limits.maxInputBytes) };
})();

function takeBlock(size) {
  const ptr = core._malloc(Math.max(size, 1));
  if (!ptr) throw new VantrelError('out-of-memory', 'Out of memory.', '');
  return ptr;
}

// Runs body(inputPtr, namePtr) with the input bytes and the name (or 0) in
// the module's memory.
function withInput(data, name, body) {
  const named = name ? textEncoder.encode(`${name}\0`) : null;
  const size = data.length + (named ? named.length : 0);
  let ptr;
  if (size > keptInputBytes) {
    ptr = takeBlock(size);
  } else {
    if (size > scratch.inputCapacity) {
      const capacity = Math.min(keptInputBytes, Math.max(size, 2 * scratch.inputCapacity, 64 * 1024));
      const block = takeBlock(capacity);
      core._free(scratch.input);
      scratch.input = block;
      scratch.inputCapacity = capacity;
    }
    ptr = scratch.input;
  }
  try {
    heap().set(data, ptr);
    if (named) heap().set(named, ptr + data.length);
    return body(ptr, named ? ptr + data.length : 0);
  } finally {
    if (ptr !== scratch.input) core._free(ptr);
  }
}

// What the header and palette block say, without decoding a pixel:
// {width, height, storeType, paletteDepth, colorCount, hasMask, description, palette}
// (palette: 256 entries of red, green, blue, team colour, or null).
// options.name names the file in the error's fileName.
export function probe(bytes, options = {}) {
  const data = asBytes(bytes, 'bytes');
  const name = options.name ?? '';
  return withInput(data, name, (input, namePtr) => {
    setU32(scratch.errorSlot, 0);
    check(core._vantrel_probe(input, data.length, namePtr, scratch.info, scratch.errorSlot),
          scratch.errorSlot, name);
    return readInfo(scratch.info);
  });
}

// The image of the last decodeInPlace(), freed by the next decode of either kind.
let keptImage = 0;

function releaseKeptImage() {
  if (keptImage) core._vantrel_image_free(keptImage);
  keptImage = 0;
}

// Decodes into an image in the module's memory; the caller frees it.
function decodeImage(bytes, options) {
  const data = asBytes(bytes, 'bytes');
  const name = options.name ?? '';
  releaseKeptImage();
  return withInput(data, name, (input, namePtr) => {
    setU64(scratch.limits + limits.maxPixels,
           wholeOption(options, 'maxPixels', Number.MAX_SAFE_INTEGER, defaultLimits.maxPixels));
    setU64(scratch.limits + limits.maxInputBytes,
           wholeOption(options, 'maxInputBytes', Number.MAX_SAFE_INTEGER, defaultLimits.maxInputBytes));
    setU32(scratch.imageSlot, 0);
    setU32(scratch.errorSlot, 0);
    check(core._vantrel_decode(input, data.length, namePtr, layouts.rgba8, scratch.limits, scratch.imageSlot,
                               scratch.errorSlot), scratch.errorSlot, name);
    return u32(scratch.imageSlot);
  });
}

// Decodes a whole file: {width, height, storeType, description, rgba, mask}.
// rgba holds 4 bytes a pixel (red, green, blue, opacity), rows top first, ready
// for ImageData; mask one team-colour byte a pixel, or null when the store
// type has none. Both are views of one new ArrayBuffer, rgba at its start.
// options: name (for errors), maxPixels and maxInputBytes (files beyond them
// fail with kind 'limit-exceeded' before any pixel memory is taken; absent:
// the library's defaults, 178956970 pixels as on every door; 0: no limit).
export function decode(bytes, options = {}) {
  const imagePtr = decodeImage(bytes, options);
  try {
    return copyImage(imagePtr);
  } finally {
    core._vantrel_image_free(imagePtr);
  }
}

// As decode(), without copying the pixels out: rgba and mask are views of
// the module's memory, valid until the next call of decode() or
// decodeInPlace() (and unusable after any call that grows the memory).
// For callers that copy what they keep anyway (putImageData, a structured
// clone to another thread) or only look: no new memory per image. (Planes
// with padded rows, which the library does not make, come back copied.)
export function decodeInPlace(bytes, options = {}) {
  keptImage = decodeImage(bytes, options);
  const planes = imagePlanes(keptImage);
  if (!planes.packed) return copyImage(keptImage);
  const buffer = heap().buffer;
  return spriteOf(planes, new Uint8ClampedArray(buffer, planes.pixels, planes.rgbaSize),
                  planes.mask ? new Uint8Array(buffer, planes.mask, planes.maskSize) : null);
}

// Where a decoded vantrel_image's planes are, and whether their rows follow
// each other without padding (as the library allocates them).
function imagePlanes(ptr) {
  const header = readHeader(ptr);
  const { width, height } = header;
  const stride = u32(ptr + decodedImage.stride);
  const mask = u32(ptr + decodedImage.mask);
  const maskStride = u32(ptr + decodedImage.maskStride);
  return {
    header,
    pixels: u32(ptr + decodedImage.pixels),
    stride,
    rgbaSize: width * height * 4,
    mask,
    maskStride,
    maskSize: width * height,
    packed: (stride === width * 4 || height <= 1) && (!mask || maskStride === width || height <= 1),
  };
}

// The object decode() returns, its fields named one by one: an object spread
// here costs more than copying a small sprite's pixels.
function spriteOf({ header }, rgba, mask) {
  return { width: header.width, height: header.height, storeType: header.storeType,
           description: header.description, rgba, mask };
}

// Copies rows of rowSize bytes stride apart from the module's memory to out at offset.
function copyRows(out, offset, start, stride, rowSize, height, packed) {
  const bytes = heap();
  if (packed) {
    out.set(bytes.subarray(start, start + rowSize * height), offset);
    return;
  }
  for (let y = 0; y < height; ++y) {
    out.set(bytes.subarray(start + y * stride, start + y * stride + rowSize), offset + y * rowSize);
  }
}

// Copies a decoded vantrel_image out of the module's memory into one new
// buffer: one allocation (JavaScript zero-fills every new buffer) per image.
function copyImage(ptr) {
  const planes = imagePlanes(ptr);
  const { header: { width, height }, rgbaSize, mask, maskSize, packed } = planes;
  const out = new Uint8ClampedArray(rgbaSize + (mask ? maskSize : 0));
  copyRows(out, 0, planes.pixels, planes.stride, width * 4, height, packed);
  if (mask) copyRows(out, rgbaSize, mask, planes.maskStride, width, height, packed);
  return spriteOf(planes, rgbaSize === out.length ? out : out.subarray(0, rgbaSize),
                  mask ? new Uint8Array(out.buffer, rgbaSize, maskSize) : null);
}

function checkPlane(plane, size, what) {
  const bytes = asBytes(plane, what);
  if (bytes.length !== size) {
    throw new VantrelError('invalid-argument', `${what} holds ${bytes.length} bytes, not ${size}.`, '');
  }
  return bytes;
}

// Encodes an image as an RLE file and returns its bytes.
// pixels: 4 bytes a pixel (red, green, blue, opacity) rows top first, or, with
// options.palette, one palette index a pixel.
// options, as the tool's encode command has them:
//   storeType     1, 3, 6, 7, 8 or 9 (required)
//   quantize      true: reduce the colours with the quantizer instead of
//                 failing beyond 256 (paletted store types); 'auto': keep an
//                 exact palette where the colours fit, quantize where they do not
//   quantizer     'quality' (default: the palette builder) or 'octree'
//   dither        spread the rounding error to the neighbours
//   paletteDepth  16 or 32 (default 32, which keeps the team colour)
//   mask          one team-colour byte a pixel (paletted store types)
//   palette       up to 256 entries of red, green, blue, opacity: pixels are
//                 indices, and the palette order is kept
//   sharedPalette a built SharedPalette: the file gets that palette (quantize
//                 false is taken as true, 'auto' still keeps an exact palette
//                 where the colours fit; the octree makes its own)
export function encode(pixels, width, height, options = {}) {
  return encodeDetailed(pixels, width, height, options).bytes;
}

// encode()'s file and what was done to make it: which palette it got
// ('exact', 'kept', 'quantized', or null without one) and what the store type
// or palette depth dropped of the picture ('colours': a shadow type made
// colours black; 'mask', 'mask-by-depth': a mask that was not stored;
// 'partial-opacity': a type without opacity made partly transparent pixels
// opaque, or dithered a pattern of opaque and transparent ones), with the
// sentence of each, in the same order, in the words the tool warns with.
export function encodeDetailed(pixels, width, height, options = {}) {
  return withView(pixels, width, height, options, (alloc, viewPtr) => {
    return withOptions(options, (optionsPtr) => {
      const outSlot = alloc(4);
      const errorSlot = alloc(4);
      check(core._vantrel_encode(viewPtr, optionsPtr, outSlot, errorSlot), errorSlot, '');
      const encoding = u32(outSlot);
      try {
        const data = core._vantrel_encoding_data(encoding);
        const losses = core._vantrel_encoding_losses(encoding);
        const warnings = [];
        for (let i = 0; i < core._vantrel_encoding_warning_count(encoding); i++) {
          warnings.push(cString(core._vantrel_encoding_warning(encoding, i)));
        }
        return {
          bytes: heap().slice(data, data + core._vantrel_encoding_size(encoding)),
          palette: palettesUsed[core._vantrel_encoding_palette(encoding)] ?? null,
          losses: lossBits.filter(([bit]) => losses & bit).map(([, name]) => name),
          warnings,
        };
      } finally {
        core._vantrel_encoding_free(encoding);
      }
    });
  });
}

// Runs body(alloc, viewPtr) with a vantrel_view of the caller's picture (RGBA
// pixels, or palette indices with options.palette; options.mask) in scratch
// memory.
function withView(pixels, width, height, options, body) {
  if (!Number.isInteger(width) || !Number.isInteger(height) || width < 0 || height < 0) {
    throw new VantrelError('invalid-argument', 'Width and height must be whole numbers.', '');
  }
  const indexed = options.palette !== undefined && options.palette !== null;
  const count = width * height;
  const image = checkPlane(pixels, indexed ? count : count * 4, indexed ? 'indices' : 'rgba');
  const mask = options.mask ? checkPlane(options.mask, count, 'mask') : null;
  const palette = indexed ? asBytes(options.palette, 'palette') : null;
  if (palette && (palette.length % 4 !== 0 || palette.length === 0 || palette.length > 1024)) {
    throw new VantrelError('invalid-argument', 'A palette holds 1 to 256 entries of 4 bytes.', '');
  }
  return withMemory((alloc, copy) => {
    const viewPtr = alloc(view.size);
    setU32(viewPtr + view.width, width);
    setU32(viewPtr + view.height, height);
    setU32(viewPtr + view.layout, indexed ? layouts.indexed8 : layouts.rgba8);
    setU32(viewPtr + view.pixels, copy(image));
    setU32(viewPtr + view.stride, indexed ? width : width * 4);
    if (mask) {
      setU32(viewPtr + view.mask, copy(mask));
      setU32(viewPtr + view.maskStride, width);
    }
    if (palette) {
      setU32(viewPtr + view.palette, copy(palette));
      setU32(viewPtr + view.paletteSize, palette.length / 4);
    }
    return body(alloc, viewPtr);
  });
}

// The library's shared palette of each SharedPalette (0 once freed), freed
// when the SharedPalette is collected, or at once by free().
const sharedPointers = new WeakMap();
const sharedPalettes = new FinalizationRegistry((ptr) => core._vantrel_shared_palette_free(ptr));

function sharedPointer(shared) {
  const ptr = sharedPointers.get(shared);
  if (!ptr) throw new VantrelError('invalid-argument', 'The shared palette is freed.', '');
  return ptr;
}

// One palette for many pictures (frames shown together), made by the quality
// quantizer: add() every picture as encode() takes it, build() once, then
// encode each with options.sharedPalette. Adding and building again are
// refused once it is built.
export class SharedPalette {
  #built = false;

  constructor(paletteDepth = 32) {
    const depth = wholeOption({ paletteDepth }, 'paletteDepth', 2 ** 32 - 1, 32);
    const ptr = withMemory((alloc) => {
      const outSlot = alloc(4);
      const errorSlot = alloc(4);
      check(core._vantrel_shared_palette_new(depth, outSlot, errorSlot), errorSlot, '');
      return u32(outSlot);
    });
    sharedPointers.set(this, ptr);
    sharedPalettes.register(this, ptr, this);
  }

  get built() {
    return this.#built;
  }

  add(pixels, width, height, options = {}) {
    const ptr = sharedPointer(this);
    withView(pixels, width, height, options, (alloc, viewPtr) => {
      const errorSlot = alloc(4);
      check(core._vantrel_shared_palette_add(ptr, viewPtr, errorSlot), errorSlot, '');
    });
  }

  build() {
    const ptr = sharedPointer(this);
    withMemory((alloc) => {
      const errorSlot = alloc(4);
      check(core._vantrel_shared_palette_build(ptr, errorSlot), errorSlot, '');
    });
    this.#built = true;
  }

  // Frees the library's memory now rather than when collected.
  free() {
    const ptr = sharedPointers.get(this);
    if (!ptr) return;
    sharedPalettes.unregister(this);
    sharedPointers.set(this, 0);
    core._vantrel_shared_palette_free(ptr);
  }
}

// Runs body(optionsPtr) with a vantrel_options of the caller's choices.
function withOptions(options, body) {
  const quantize = quantizeValues.get(options.quantize ?? false);
  if (quantize === undefined) throw new TypeError(`quantize must be true, false or 'auto', not ${options.quantize}`);
  const quantizer = quantizerValues[options.quantizer ?? 'quality'];
  if (quantizer === undefined) throw new TypeError(`unknown quantizer ${options.quantizer}`);
  const optionsPtr = core._vantrel_options_new();
  if (!optionsPtr) throw new VantrelError('out-of-memory', 'Out of memory.', '');
  try {
    core._vantrel_options_set_store_type(optionsPtr, wholeOption(options, 'storeType', 2 ** 32 - 1, 0));
    core._vantrel_options_set_palette_depth(optionsPtr, wholeOption(options, 'paletteDepth', 2 ** 32 - 1, 32));
    core._vantrel_options_set_quantize(optionsPtr, quantize);
    core._vantrel_options_set_quantizer(optionsPtr, quantizer);
    core._vantrel_options_set_dither(optionsPtr, options.dither ? 1 : 0);
    const shared = options.sharedPalette;
    if (shared !== undefined && shared !== null) {
      if (!(shared instanceof SharedPalette)) throw new TypeError('sharedPalette must be a SharedPalette');
      if (!shared.built) {
        throw new VantrelError('invalid-argument', 'The shared palette is not built yet.', '');
      }
      core._vantrel_options_set_shared_palette(optionsPtr, sharedPointer(shared));
    }
    return body(optionsPtr);
  } finally {
    core._vantrel_options_free(optionsPtr);
  }
}

// The library's store types, in the order 1, 3, 6, 7, 8, 9: {id, name,
// paletted, opacityBits, colours, maskKept, stores, opacity, summary}.
export const storeTypes = (() => {
  const types = [];
  for (let i = 0; ; ++i) {
    const ptr = core._vantrel_store_type_at(i);
    if (!ptr) return Object.freeze(types);
    types.push(Object.freeze({
      id: u32(ptr + storeType.id), name: cString(u32(ptr + storeType.name)),
      paletted: u32(ptr + storeType.paletted) !== 0, opacityBits: u32(ptr + storeType.opacityBits),
      colours: u32(ptr + storeType.colours) !== 0, maskKept: u32(ptr + storeType.maskKept) !== 0,
      stores: cString(u32(ptr + storeType.stores)), opacity: cString(u32(ptr + storeType.opacity)),
      summary: cString(u32(ptr + storeType.summary)),
    }));
  }
})();


// The library's version, "MAJOR.MINOR.PATCH".
export const version = cString(core._vantrel_version());
