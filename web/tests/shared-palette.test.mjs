// vantrel.mjs's SharedPalette, under Node.js: frames encoded with one palette
// get the tool's --shared-palette bytes, and a palette changes no more once
// built.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { encode as encodePng } from 'fast-png';
import { artifactDir, siteDir, tool } from './support.mjs';

const vantrel = await import(pathToFileURL(path.join(siteDir, 'vantrel.mjs')).href);

// RGBA frames of a few colours, a transparent border and a half-opaque row.
function frame(width, height, seed) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 2; y < height - 2; ++y) {
    for (let x = 2; x < width - 2; ++x) {
      const i = (y * width + x) * 4;
      const c = (x * 7 + y * 3 + seed) % 6;
      rgba.set([40 * c, 250 - 35 * c, (seed * 50 + 20 * c) % 256, y === 2 ? 128 : 255], i);
    }
  }
  return { width, height, rgba };
}

const frames = [frame(20, 14, 1), frame(24, 10, 2), frame(16, 16, 3)];

function built(paletteDepth) {
  const shared = new vantrel.SharedPalette(paletteDepth);
  for (const f of frames) shared.add(f.rgba, f.width, f.height);
  shared.build();
  return shared;
}

test('frames encoded with one SharedPalette are the tool\'s --shared-palette files', async () => {
  const dir = path.join(artifactDir, 'shared-palette');
  await rm(dir, { recursive: true, force: true });
  await mkdir(path.join(dir, 'png'), { recursive: true });
  for (const [i, f] of frames.entries()) {
    await writeFile(path.join(dir, 'png', `frame${i}.png`), encodePng({ ...f, data: f.rgba, channels: 4 }));
  }
  tool('encode', path.join(dir, 'png'), '-t', '9', '--shared-palette', '-q', '-o', path.join(dir, 'rle'));
  const shared = built();
  for (const [i, f] of frames.entries()) {
    const { bytes, palette } = vantrel.encodeDetailed(f.rgba, f.width, f.height, { storeType: 9, sharedPalette: shared });
    assert.deepEqual(bytes, new Uint8Array(await readFile(path.join(dir, 'rle', `frame${i}.rle`))), `frame ${i}`);
    assert.equal(palette, 'quantized');
  }
  shared.free();
});

test('a SharedPalette is used only built, never changes once built, and not once freed', () => {
  const shared = new vantrel.SharedPalette();
  const [f] = frames;
  shared.add(f.rgba, f.width, f.height);
  const refusal = (call) => {
    try {
      call();
      return 'done';
    } catch (error) {
      return `${error.kind}: ${error.message}`;
    }
  };
  assert.equal(refusal(() => vantrel.encode(f.rgba, f.width, f.height, { storeType: 9, sharedPalette: shared })),
               'invalid-argument: The shared palette is not built yet.');
  shared.build();
  assert.equal(shared.built, true);
  assert.equal(refusal(() => shared.add(f.rgba, f.width, f.height)),
               'invalid-argument: The shared palette is already built.');
  assert.equal(refusal(() => shared.build()), 'invalid-argument: The shared palette is already built.');
  shared.free();
  shared.free();  // twice is harmless
  assert.equal(refusal(() => vantrel.encode(f.rgba, f.width, f.height, { storeType: 9, sharedPalette: shared })),
               'invalid-argument: The shared palette is freed.');
  assert.equal(refusal(() => new vantrel.SharedPalette(24)), 'unsupported: Unsupported RLE palette depth.');
  assert.throws(() => vantrel.encode(f.rgba, f.width, f.height, { storeType: 9, sharedPalette: {} }), TypeError);
});
