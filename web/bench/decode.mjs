// WebAssembly decoding speed: the benchmark corpus (every n-th unit sprite of
// Debian's wesnoth-1.16-data, 500 in all, chosen as bench/Corpus.cpp chooses
// them) written as RLE files of each store type, decoded with vantrel.mjs's
// decode() (bytes in, RGBA and mask out as JavaScript arrays) on one thread.
//
//   node web/bench/decode.mjs [--native build-bench/bench/vantrel_bench]
//
// A second row measures the library alone in WebAssembly: vantrel_decode
// from bytes already in the module's memory into an image there, freed
// again, with nothing copied out; as the native rows measure
// RLE::Reader::read from memory into a new image.
// With --native it also runs the native decoding rows of the Google Benchmark
// program on the same machine and prints the ratios.
import { execFileSync } from 'node:child_process';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { readPngImage } from '../src/PngInput.js';

const repoDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const siteDir = process.env.VANTREL_WEB_SITE ?? path.join(repoDir, 'build-wasm/web-dist');
const { decode, encode } = await import(path.join(siteDir, 'vantrel.mjs'));
const core = await (await import(path.join(siteDir, 'vantrel-core.mjs'))).default();

const spriteDir = process.env.VANTREL_BENCH_SPRITES ||
  '/usr/share/games/wesnoth/1.16/data/core/images/units';
const sampleSize = 500;
const storeTypes = [1, 3, 6, 7, 8, 9];
const repetitions = 5;
const minSeconds = 0.3;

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

// Paletted files are written with the octree, as the native benchmark does.
function rleFiles(images, storeType) {
  return images.map(({ rgba, width, height }) => encode(rgba, width, height, { storeType, quantize: true }));
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// Megapixels per second of running pass (over every file), the median of the repetitions.
function measure(pass, megapixels) {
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

const decodePass = (files) => () => {
  for (const file of files) decode(file);
};

// The files copied into the module's memory once, decoded there.
function libraryPass(files) {
  const bgra8 = 0;  // the image record's own layout, as the native rows decode
  const slots = core._malloc(8);
  const inputs = files.map((file) => {
    const ptr = core._malloc(file.length);
    core.HEAPU8.set(file, ptr);
    return [ptr, file.length];
  });
  return () => {
    for (const [ptr, size] of inputs) {
      if (core._vantrel_decode(ptr, size, 0, bgra8, 0, slots, slots + 4) !== 0) throw new Error('decode failed');
      core._vantrel_image_free(core.HEAPU32[slots >>> 2]);
    }
  };
}

function nativeRates(program) {
  const out = execFileSync(program, [
    '--benchmark_filter=^decode/corpus/vantrel-type', `--benchmark_repetitions=${repetitions}`,
    '--benchmark_report_aggregates_only=true', '--benchmark_min_time=0.3', '--benchmark_format=json',
  ], { encoding: 'utf8', maxBuffer: 1 << 26 });
  const rates = new Map();
  for (const row of JSON.parse(out).benchmarks) {
    const match = /^decode\/corpus\/vantrel-type(\d)/.exec(row.name);
    if (match && row.aggregate_name === 'median') rates.set(Number(match[1]), row['MP/s']);
  }
  return rates;
}

const nativeAt = process.argv.indexOf('--native');
const images = loadCorpus();
const megapixels = images.reduce((sum, { width, height }) => sum + width * height, 0) / 1e6;
console.log(`corpus: ${images.length} sprites, ${megapixels.toFixed(2)} megapixels; node ${process.version}`);
const native = nativeAt > 0 ? nativeRates(path.resolve(process.argv[nativeAt + 1])) : new Map();
const ratio = (a, b) => (b ? (a / b).toFixed(2) : '');
console.log('| store type | decode() MP/s | library in wasm MP/s | native MP/s | decode() / native | library in wasm / native |');
console.log('|---|---:|---:|---:|---:|---:|');
for (const storeType of storeTypes) {
  const files = rleFiles(images, storeType);
  const api = measure(decodePass(files), megapixels);
  const library = measure(libraryPass(files), megapixels);
  const nativeRate = native.get(storeType);
  console.log(`| ${storeType} | ${api.toFixed(0)} | ${library.toFixed(0)} | ${nativeRate ? nativeRate.toFixed(0) : ''} | ` +
              `${ratio(api, nativeRate)} | ${ratio(library, nativeRate)} |`);
}
