// The page's Convert refuses a PNG beyond its limit from the PNG's header,
// before decoding it, as the tool does; "end of stream" is for files cut
// short; vantrel.mjs refuses numbers it cannot take as they are.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { mkdir, readFile, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { encode as encodePng } from 'fast-png';
import { artifactDir, openApp, repoDir, startBrowser, toolError } from './support.mjs';

const fixtureDir = path.join(artifactDir, 'limit-fixtures');

let session;
before(async () => {
  await mkdir(fixtureDir, { recursive: true });
  session = await startBrowser();
});
after(async () => session?.close());

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xFFFFFFFF;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xFF] ^ (c >>> 8);
  return (c ^ 0xFFFFFFFF) >>> 0;
}

function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}

// An 8-bit RGBA PNG of width x height whose image data holds its first row
// only: a few hundred bytes that announce any size.
function pngBomb(width, height) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                        chunk('IDAT', deflateSync(Buffer.alloc(1 + width * 4))), chunk('IEND', Buffer.alloc(0))]);
}

async function convertedCard(page, file) {
  await (await page.$('#convert-files')).uploadFile(file);
  const name = path.basename(file);
  const selector = `#converted .card[data-name="${name}"]`;
  await page.waitForSelector(selector, { timeout: 30_000 });
  return page.$eval(selector, (card) => ({ state: card.dataset.state, error: card.querySelector('.error')?.textContent }));
}

test('Convert refuses a PNG beyond the limit from its header, naming the size and the limit', async () => {
  const file = path.join(fixtureDir, 'huge.png');
  await writeFile(file, pngBomb(20000, 20000));
  const { page, errors } = await openApp(session, 'convert-limits');
  await page.click('#tab-convert');
  const card = await convertedCard(page, file);
  assert.equal(card.state, 'error');
  // The page's limit, whatever it is, is far below the picture's size.
  assert.match(card.error, /^PNG: the image is 20000x20000 \(400000000 pixels\), more than the limit of \d+ pixels allows$/);
  // The tool's words, its limit being an option of its own.
  assert.equal(toolError(file, 'encode', '-t', '9'),
               'the image is 20000x20000 (400000000 pixels), more than --max-pixels 178956970 allows');
  assert.deepEqual(errors, []);
  await page.close();
});

test('Convert says "end of stream" for a PNG cut short', async () => {
  const rgba = new Uint8Array(64 * 64 * 4).map((_, i) => (i * 37) % 251);
  const whole = encodePng({ width: 64, height: 64, data: rgba, channels: 4, depth: 8 });
  const file = path.join(fixtureDir, 'cut.png');
  await writeFile(file, whole.subarray(0, whole.length >> 1));
  const { page, errors } = await openApp(session, 'convert-cut');
  await page.click('#tab-convert');
  const card = await convertedCard(page, file);
  assert.equal(card.state, 'error');
  assert.equal(card.error, 'PNG: end of stream');
  assert.deepEqual(errors, []);
  await page.close();
});

test('vantrel.mjs reads with the library\'s default limit unless it is lifted', async () => {
  const { page, errors } = await openApp(session, 'module-default-limit');
  const outcomes = await page.evaluate(async () => {
    const vantrel = await import('./vantrel.mjs');
    // The header of a 1048576 x 171 sprite, one row beyond the default, and nothing else.
    const header = new Uint8Array(20);
    const fields = new DataView(header.buffer);
    header.set([0x52, 0x4c]);
    fields.setUint32(6, 1 << 20, true);
    fields.setUint32(10, 171, true);
    fields.setUint32(14, 3, true);
    const outcome = (options) => {
      try {
        vantrel.decode(header, options);
        return 'decoded';
      } catch (error) {
        return `${error.kind}: ${error.message}`;
      }
    };
    return { byDefault: outcome({}), lifted: outcome({ maxPixels: 0 }) };
  });
  assert.deepEqual(outcomes, {
    byDefault: 'limit-exceeded: Image of 1048576x171 pixels exceeds the limit of 178956970 pixels.',
    lifted: 'truncated: Unexpected end of file.',
  });
  assert.deepEqual(errors, []);
  await page.close();
});

test('vantrel.mjs refuses negative and overflowing numbers by name instead of wrapping them', async () => {
  const { page, errors } = await openApp(session, 'module-numbers');
  const sky = Array.from(await readFile(path.join(repoDir, 'examples', 'sky.rle')));
  const refusals = await page.evaluate(async (data) => {
    const vantrel = await import('./vantrel.mjs');
    const bytes = new Uint8Array(data);
    const sprite = vantrel.decode(bytes);
    const attempts = {
      maxPixels: () => vantrel.decode(bytes, { maxPixels: -1 }),
      maxPixelsBeyond: () => vantrel.decodeInPlace(bytes, { maxPixels: 2 ** 64 }),
      storeType: () => vantrel.encode(sprite.rgba, sprite.width, sprite.height, { storeType: 2 ** 32 + 9 }),
      paletteDepth: () => vantrel.encode(sprite.rgba, sprite.width, sprite.height, { storeType: 9, paletteDepth: 32.5 }),
    };
    const out = {};
    for (const [name, attempt] of Object.entries(attempts)) {
      try {
        attempt();
        out[name] = 'accepted';
      } catch (error) {
        out[name] = `${error.name} ${error.kind}: ${error.message}`;
      }
    }
    return out;
  }, sky);
  assert.deepEqual(refusals, {
    maxPixels: 'VantrelError invalid-argument: maxPixels must be a whole number from 0 to 9007199254740991, not -1.',
    maxPixelsBeyond: 'VantrelError invalid-argument: maxPixels must be a whole number from 0 to 9007199254740991, ' +
                     'not 18446744073709552000.',
    storeType: 'VantrelError invalid-argument: storeType must be a whole number from 0 to 4294967295, not 4294967305.',
    paletteDepth: 'VantrelError invalid-argument: paletteDepth must be a whole number from 0 to 4294967295, not 32.5.',
  });
  assert.deepEqual(errors, []);
  await page.close();
});

// One row of 4-bit palette indices 0, 1, 1, 0 with a palette of one entry.
function shortPalettePng() {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(4, 0);
  header.writeUInt32BE(1, 4);
  header.set([4, 3, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                        chunk('PLTE', Buffer.alloc(3)), chunk('IDAT', deflateSync(Buffer.from([0, 0x01, 0x10]))),
                        chunk('IEND', Buffer.alloc(0))]);
}

test('Convert and the tool refuse palette indices beyond the palette alike, at any bit depth', async () => {
  const file = path.join(fixtureDir, 'short-palette.png');
  await writeFile(file, shortPalettePng());
  const { page, errors } = await openApp(session, 'convert-short-palette');
  await page.click('#tab-convert');
  const card = await convertedCard(page, file);
  assert.equal(card.state, 'error');
  assert.equal(card.error, toolError(file, 'encode', '-t', '9'));
  assert.equal(card.error, 'PNG: palette index out of range');
  assert.deepEqual(errors, []);
  await page.close();
});
