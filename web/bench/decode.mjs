// WebAssembly decoding speed: the benchmark corpus (every n-th unit sprite of
// Debian's wesnoth-1.16-data, 500 in all, chosen as bench/Corpus.cpp chooses
// them) and the 2048x2048 sheet tiled from it (as bench/Corpus.cpp tiles it),
// written as RLE files of each store type, decoded on one thread:
//
//   node web/bench/decode.mjs [--native build-bench/bench/vantrel_bench]
//
// Rows per store type and image set:
//   decode()         vantrel.mjs's decode(): bytes in, RGBA and mask out in a
//                    new JavaScript buffer per image
//   decodeInPlace()  the same without that buffer: the planes stay in the
//                    module's memory (views that the next call reuses)
//   library in wasm  vantrel_decode from bytes already in the module's memory
//                    into RGBA there, freed again: the C interface alone
//   native           the Google Benchmark row decode/SET/vantrel-typeN, run
//                    just before and just after the row's other measurements
//                    (the mean of the two medians): RLE::Reader::read from
//                    memory into a new image (BGRA, the image record's
//                    layout, the only one it has)
// and the ratios to native; then, per image set, how fast a new JavaScript
// buffer per image is made and filled from the module's memory without any
// decoding (what decode() adds to decodeInPlace()). The files are the same
// bytes as the native rows decode: each program writes them with its own
// build of the library from the same pixels, paletted ones with the octree.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import v8 from 'node:v8';
import vm from 'node:vm';
import { readPngImage } from '../src/PngInput.js';

const repoDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const siteDir = path.resolve(process.env.VANTREL_WEB_SITE ?? path.join(repoDir, 'build-wasm/web-dist'));
const { decode, decodeInPlace, encode } = await import(path.join(siteDir, 'vantrel.mjs'));
const core = await (await import(path.join(siteDir, 'vantrel-core.mjs'))).default();

const spriteDir = process.env.VANTREL_BENCH_SPRITES ||
  '/usr/share/games/wesnoth/1.16/data/core/images/units';
const sampleSize = 500;
const storeTypes = [1, 3, 6, 7, 8, 9];
const repetitions = 5;
const minSeconds = 0.3;
const sheetSize = 2048;
const sheetGap = 4;  // transparent pixels between sprites on the sheet

function pngPaths(dir) {
  return readdirSync(dir, { recursive: true })
    .map((name) => path.join(dir, name))
    .filter((file) => file.endsWith('.png') && statSync(file).isFile())
    .sort();
}

function rgbaOf({ pixels, palette }) {
  if (!palette) return pixels;
  const rgba = new Uint8Array(pixels.length * 4);
  pixels.forEach((index, i) => rgba.set(palette.subarray(index * 4, index * 4 + 4), i * 4));
  return rgba;
}

// Every n-th PNG of the sorted list, decoded to RGBA; unreadable ones are left out.
function loadCorpus() {
  const paths = pngPaths(spriteDir);
  if (!paths.length) throw new Error(`no sprites in ${spriteDir} (install wesnoth-1.16-data)`);
  const step = Math.max(1, Math.floor(paths.length / sampleSize));
  const images = [];
  for (let i = 0; i < paths.length && images.length < sampleSize; i += step) {
    try {
      const png = readPngImage(readFileSync(paths[i]));
      if (png.width * png.height > 0) images.push({ ...png, rgba: rgbaOf(png) });
    } catch {
      // not a PNG this benchmark can use
    }
  }
  return images;
}

// Fills shelves left to right, top to bottom, with the sprites in turn (again
// from the first when all are placed) until no further sprite fits.
function tileSheet(sprites, size) {
  const rgba = new Uint8Array(size * size * 4);
  let x = 0, y = 0, shelfHeight = 0, misses = 0;
  for (let i = 0; misses < sprites.length; ++i) {
    const sprite = sprites[i % sprites.length];
    if (x + sprite.width > size) {
      x = 0;
      y += shelfHeight + sheetGap;
      shelfHeight = 0;
    }
    if (x + sprite.width > size || y + sprite.height > size) {
      ++misses;
      continue;
    }
    misses = 0;
    for (let row = 0; row < sprite.height; ++row) {
      rgba.set(sprite.rgba.subarray(row * sprite.width * 4, (row + 1) * sprite.width * 4),
               ((y + row) * size + x) * 4);
    }
    x += sprite.width + sheetGap;
    shelfHeight = Math.max(shelfHeight, sprite.height);
  }
  return { width: size, height: size, rgba };
}

// Paletted files are written with the octree, as the native benchmark does.
function rleFiles(images, storeType) {
  return images.map(({ rgba, width, height }) =>
    encode(rgba, width, height, { storeType, quantize: true, quantizer: 'octree' }));
}

// The garbage one measurement leaves (decode() makes a buffer per image) is
// collected before the next starts, and the engine's helper threads, which
// free the buffers, are given a moment to finish: pinned to one core, they
// would otherwise run during the next measurement.
v8.setFlagsFromString('--expose-gc');
const collectGarbage = vm.runInNewContext('gc');
const settle = () => {
  collectGarbage();
  return new Promise((resolve) => setTimeout(resolve, 200));
};

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Megapixels per second of running pass (over every file), the median of the repetitions.
async function measure(pass, megapixels) {
  await settle();
  pass();
  const rates = [];
  for (let r = 0; r < repetitions; ++r) {
    let passes = 0;
    const start = process.hrtime.bigint();
    let seconds = 0;
    while (seconds < minSeconds) {
      pass();
      ++passes;
      seconds = Number(process.hrtime.bigint() - start) / 1e9;
    }
    rates.push((megapixels * passes) / seconds);
  }
  return median(rates);
}

const decodePass = (decodeFile, files) => () => {
  for (const file of files) decodeFile(file);
};

// The files copied into the module's memory once, decoded there.
async function measureLibrary(files, megapixels) {
  const rgba8 = 1;
  const slots = core._malloc(8);
  const inputs = files.map((file) => {
    const ptr = core._malloc(file.length);
    core.HEAPU8.set(file, ptr);
    return [ptr, file.length];
  });
  try {
    return await measure(() => {
      for (const [ptr, size] of inputs) {
        if (core._vantrel_decode(ptr, size, 0, rgba8, 0, slots, slots + 4) !== 0) throw new Error('decode failed');
        core._vantrel_image_free(core.HEAPU32[slots >>> 2]);
      }
    }, megapixels);
  } finally {
    for (const [ptr] of inputs) core._free(ptr);
    core._free(slots);
  }
}

// What decode() adds to decodeInPlace(), without any decoding: a new
// JavaScript buffer per image of bytesPerPixel a pixel (4, or 5 with a mask),
// filled from the module's memory.
async function measureNewBuffers(images, bytesPerPixel, megapixels) {
  const sizes = images.map(({ width, height }) => width * height * bytesPerPixel);
  const source = core._malloc(Math.max(...sizes));
  try {
    return await measure(() => {
      for (const size of sizes) new Uint8ClampedArray(size).set(core.HEAPU8.subarray(source, source + size));
    }, megapixels);
  } finally {
    core._free(source);
  }
}

// The native row decode/SET/vantrel-typeN (not its -into variant): the median
// of its repetitions.
function measureNative(program, set, storeType) {
  const out = execFileSync(program, [
    `--benchmark_filter=^decode/${set}/vantrel-type${storeType}$`, `--benchmark_repetitions=${repetitions}`,
    '--benchmark_report_aggregates_only=true', `--benchmark_min_time=${minSeconds}`, '--benchmark_format=json',
  ], { encoding: 'utf8', maxBuffer: 1 << 26 });
  return JSON.parse(out).benchmarks.find((row) => row.aggregate_name === 'median')['MP/s'];
}

const nativeAt = process.argv.indexOf('--native');
const corpus = loadCorpus();
const sets = [['corpus', corpus], ['sheet', [tileSheet(corpus, sheetSize)]]];
const megapixelsOf = (images) => images.reduce((sum, { width, height }) => sum + width * height, 0) / 1e6;
console.log(`corpus: ${corpus.length} sprites, ${megapixelsOf(corpus).toFixed(2)} megapixels; ` +
            `sheet: ${sheetSize}x${sheetSize}; node ${process.version}`);
const nativeProgram = nativeAt > 0 ? path.resolve(process.argv[nativeAt + 1]) : null;
const ratio = (a, b) => (b && !Number.isNaN(a) ? (a / b).toFixed(2) : '');
console.log('| set | store type | decode() MP/s | decodeInPlace() MP/s | library in wasm MP/s | native MP/s | ' +
            'decode() / native | decodeInPlace() / native | library in wasm / native |');
console.log('|---|---|---:|---:|---:|---:|---:|---:|---:|');
const buffers = [];
for (const [set, images] of sets) {
  const megapixels = megapixelsOf(images);
  buffers.push(`| ${set} | ${(await measureNewBuffers(images, 4, megapixels)).toFixed(0)} | ` +
               `${(await measureNewBuffers(images, 5, megapixels)).toFixed(0)} |`);
  for (const storeType of storeTypes) {
    const files = rleFiles(images, storeType);
    // The native row runs just before and just after the WebAssembly ones, so
    // that the ratios compare the machine of the same minute: its speed moves
    // by a third over longer spans.
    const nativeBefore = nativeProgram ? measureNative(nativeProgram, set, storeType) : NaN;
    const library = await measureLibrary(files, megapixels);
    // (absent from a vantrel.mjs older than it, which this script can measure too)
    const inPlace = decodeInPlace ? await measure(decodePass(decodeInPlace, files), megapixels) : NaN;
    const api = await measure(decodePass(decode, files), megapixels);
    const nativeRate = nativeProgram ? (nativeBefore + measureNative(nativeProgram, set, storeType)) / 2 : NaN;
    console.log(`| ${set} | ${storeType} | ${api.toFixed(0)} | ${Number.isNaN(inPlace) ? '' : inPlace.toFixed(0)} | ${library.toFixed(0)} | ` +
                `${nativeRate ? nativeRate.toFixed(0) : ''} | ${ratio(api, nativeRate)} | ${ratio(inPlace, nativeRate)} | ` +
                `${ratio(library, nativeRate)} |`);
  }
}
console.log('\nA new buffer alone, filled from the module\'s memory, as decode() makes one per image:\n');
console.log('| set | 4 bytes a pixel MP/s | 5 bytes a pixel (with a mask) MP/s |');
console.log('|---|---:|---:|');
for (const line of buffers) console.log(line);
