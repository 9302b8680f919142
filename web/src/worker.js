// The page's worker: every decode, encode, PNG and zip job runs here, so a
// folder of thousands of sprites keeps the page responsive. It keeps the
// decoded sprites and the converted files; the page shows copies and asks
// for downloads by id.
//
// Messages from the page: {call, op, ...arguments}; answers: {call, progress}
// any number of times, then {call, result} or {call, error}.
import { zipSync } from 'fflate';
import { decode, encodeDetailed, storeTypes } from './vantrel.mjs';
import { readPngImage, readPngMask } from './PngInput.js';
import { maskPng, rgbaPng } from './PngOutput.js';
import { tint } from './TeamColor.js';
import { hasTeamColour } from './Cards.js';

// Sprites and PNGs beyond this many pixels (256 MiB of RGBA) are refused
// before any pixel memory is taken, whatever their header claims.
const maxPixels = 1 << 26;
// Results go to the page in batches of at least this many items, or at
// least this often, which keeps the number of messages small.
const batchItems = 64;
const batchMilliseconds = 50;

const sprites = new Map();    // id -> {name, width, height, rgba, mask, description}
const converted = new Map();  // id -> {name, bytes}
let nextId = 1;
// How often the page's Clear stopped the jobs of each kind: a job stops
// when the count moves on from what it was when the job started.
const stops = { open: 0, convert: 0 };
const stoppedSince = (kind) => {
  const count = stops[kind];
  return () => stops[kind] !== count;
};

function failureOf(error) {
  return { message: error.message, kind: error.kind ?? 'error' };
}

// Collects items and hands them to send in batches.
function batcher(send) {
  let items = [];
  let transfer = [];
  let last = performance.now();
  return {
    add(item, buffers = []) {
      items.push(item);
      transfer.push(...buffers);
      if (items.length >= batchItems || performance.now() - last >= batchMilliseconds) this.flush();
    },
    flush() {
      if (items.length) send(items, transfer);
      items = [];
      transfer = [];
      last = performance.now();
    },
  };
}

function spriteItem(id, sprite) {
  const rgba = new Uint8ClampedArray(sprite.rgba);
  const mask = sprite.mask ? new Uint8Array(sprite.mask) : null;
  const item = {
    id, name: sprite.name, size: sprite.size, width: sprite.width, height: sprite.height,
    storeType: sprite.storeType, description: sprite.description, rgba, mask,
  };
  return [item, mask ? [rgba.buffer, mask.buffer] : [rgba.buffer]];
}

async function open({ files }, progress) {
  let doneCount = 0;
  const out = batcher((items, transfer) => progress({ items, done: doneCount }, transfer));
  const stopped = stoppedSince('open');
  for (const { file, path } of files) {
    if (stopped()) break;
    const id = nextId++;
    try {
      const bytes = new Uint8Array(await file.arrayBuffer());
      const sprite = { name: path, size: file.size, ...decode(bytes, { name: path, maxPixels }) };
      sprites.set(id, sprite);
      ++doneCount;
      out.add(...spriteItem(id, sprite));
    } catch (error) {
      ++doneCount;
      out.add({ id, name: path, size: file.size, error: failureOf(error) });
    }
  }
  out.flush();
  return { done: doneCount };
}

function tintAll({ ids, color }, progress) {
  const out = batcher((items, transfer) => progress({ items }, transfer));
  for (const id of ids) {
    const sprite = sprites.get(id);
    if (!sprite || !sprite.mask) continue;
    const rgba = color ? tint(sprite.rgba, sprite.mask, color) : new Uint8ClampedArray(sprite.rgba);
    out.add({ id, rgba }, [rgba.buffer]);
  }
  out.flush();
  return {};
}

function baseName(path) {
  return path.replace(/\.rle$/i, '');
}

function spriteOf(id) {
  const sprite = sprites.get(id);
  if (!sprite) throw new Error('This sprite is no longer open.');
  // A PNG has no empty images; the tool refuses such a sprite in these words.
  if (!sprite.width || !sprite.height) throw new Error('Width and height must be positive.');
  return sprite;
}

const planePngs = {
  image: (sprite) => ({ name: `${baseName(sprite.name)}.png`,
                        bytes: rgbaPng(sprite.rgba, sprite.width, sprite.height, sprite.description) }),
  mask: (sprite) => {
    if (!sprite.mask) throw new Error('This sprite has no team-colour mask.');
    return { name: `${baseName(sprite.name)}.mask.png`, bytes: maskPng(sprite.mask, sprite.width, sprite.height) };
  },
};

function png({ id, plane }) {
  const { name, bytes } = planePngs[plane](spriteOf(id));
  return { name: name.split('/').pop(), bytes };
}

// Every open sprite's PNG, and its mask PNG when the card shows one, in one
// zip under the paths the sprites were opened with: one download however
// many sprites, where a browser lets a page start only a few at a time.
function pngZip({ ids }) {
  const entries = {};
  const taken = new Set();
  for (const id of ids) {
    const sprite = sprites.get(id);
    if (!sprite?.width || !sprite.height) continue;
    const planes = hasTeamColour(sprite) ? ['image', 'mask'] : ['image'];
    for (const plane of planes) {
      const { name, bytes } = planePngs[plane](sprite);
      entries[unusedName(name, taken)] = bytes;
    }
  }
  return { name: 'vantrel-pngs.zip', bytes: zipSync(entries) };
}

// Forgets the sprites and files of ids; with stop ('open' or 'convert'),
// the jobs of that kind still running stop too.
function forget({ ids, stop }) {
  for (const id of ids) {
    sprites.delete(id);
    converted.delete(id);
  }
  if (stop) ++stops[stop];
  return {};
}

// PNGs named NAME.mask.png are the masks of NAME.png beside them (never
// images of their own), as the vantrel tool pairs them.
function pairMasks(files) {
  const isMask = (path) => /\.mask\.png$/i.test(path);
  const masks = new Map(files.filter(({ path }) => isMask(path))
    .map((entry) => [entry.path.replace(/\.mask\.png$/i, '').toLowerCase(), entry]));
  return files.filter(({ path }) => !isMask(path)).map((entry) => ({
    ...entry, mask: masks.get(entry.path.replace(/\.png$/i, '').toLowerCase()) ?? null,
  }));
}

async function readMaskFor(image, mask) {
  const plane = readPngMask(new Uint8Array(await mask.file.arrayBuffer()), { maxPixels });
  if (plane.width !== image.width || plane.height !== image.height) {
    throw new Error(`${mask.path}: the mask is ${plane.width}x${plane.height}, ` +
                    `the image ${image.width}x${image.height}`);
  }
  return plane.mask;
}

async function convertOne({ file, path, mask }, options) {
  const image = readPngImage(new Uint8Array(await file.arrayBuffer()), { maxPixels });
  const maskPlane = mask && options.useMasks ? await readMaskFor(image, mask) : undefined;
  const { bytes, losses, warnings } = encodeDetailed(image.pixels, image.width, image.height, {
    storeType: options.storeType, quantize: options.quantize, quantizer: options.quantizer, dither: options.dither,
    paletteDepth: options.paletteDepth, palette: image.palette ?? undefined, mask: maskPlane,
  });
  return { bytes, losses, warnings, maskPath: maskPlane ? mask.path : '' };
}

async function convert({ files, options }, progress) {
  const jobs = pairMasks(files);
  let doneCount = 0;
  const out = batcher((items, transfer) => progress({ items, done: doneCount, total: jobs.length }, transfer));
  const stopped = stoppedSince('convert');
  for (const job of jobs) {
    if (stopped()) break;
    const id = nextId++;
    const name = job.path.replace(/\.png$/i, '') + '.rle';
    try {
      const { bytes, losses, warnings, maskPath } = await convertOne(job, options);
      converted.set(id, { name, bytes });
      const preview = decode(bytes);
      ++doneCount;
      out.add({ id, source: job.path, name, size: bytes.length, maskPath, losses, warnings, preview },
              [preview.rgba.buffer]);
    } catch (error) {
      ++doneCount;
      out.add({ id, source: job.path, name, error: failureOf(error) });
    }
  }
  out.flush();
  return { done: doneCount, total: jobs.length };
}

function rle({ id }) {
  const file = converted.get(id);
  if (!file) throw new Error('This file is no longer converted.');
  return { name: file.name.split('/').pop(), bytes: file.bytes.slice() };
}

// A name for the zip not yet taken (ignoring case, as the file systems it is
// unpacked on may): the same PNG converted twice with other options gives
// NAME.rle, NAME (2).rle, ...
function unusedName(name, taken) {
  const dot = name.lastIndexOf('.');
  let candidate = name;
  for (let n = 2; taken.has(candidate.toLowerCase()); ++n) {
    candidate = `${name.slice(0, dot)} (${n})${name.slice(dot)}`;
  }
  taken.add(candidate.toLowerCase());
  return candidate;
}

function zip({ ids }) {
  const entries = {};
  const taken = new Set();
  for (const id of ids) {
    const file = converted.get(id);
    if (file) entries[unusedName(file.name, taken)] = file.bytes;
  }
  return { name: 'vantrel-sprites.zip', bytes: zipSync(entries) };
}

const operations = { open, tint: tintAll, png, pngZip, forget, convert, rle, zip };

self.onmessage = async ({ data }) => {
  const { call, op } = data;
  const progress = (value, transfer = []) => self.postMessage({ call, progress: value }, transfer);
  try {
    const result = await operations[op](data, progress);
    self.postMessage({ call, result }, result?.bytes ? [result.bytes.buffer] : []);
  } catch (error) {
    self.postMessage({ call, error: failureOf(error) });
  }
};

// The page builds its store-type choices from the library's table.
self.postMessage({ ready: true, storeTypes });
