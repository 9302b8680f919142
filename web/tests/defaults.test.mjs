// The Convert tab's defaults and what it tells, in Debian's chromium: the
// palette is exact where the colours fit, else quantized, unasked; the exact
// palette demanded fails with the way out; partial opacity that a store type
// cannot keep is told, as the tool tells it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { mkdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { encode as encodePng } from 'fast-png';
import { artifactDir, openApp, startBrowser, tool, toolPath } from './support.mjs';

const fixtureDir = path.join(artifactDir, 'defaults-fixtures');

let session;
before(async () => {
  await rm(fixtureDir, { recursive: true, force: true });
  await mkdir(fixtureDir, { recursive: true });
  session = await startBrowser();
});
after(async () => session?.close());

async function png(name, width, height, pixel) {
  const data = new Uint8Array(width * height * 4);
  for (let i = 0; i < width * height; ++i) data.set(pixel(i), i * 4);
  const file = path.join(fixtureDir, name);
  await writeFile(file, encodePng({ width, height, data, depth: 8, channels: 4 }));
  return file;
}

// 600 colours, and a cloud at 66 % opacity over opaque ground.
const manyColours = () => png('many.png', 30, 20, (i) => [i % 256, (i >> 8) * 60, 7, 255]);
const cloud = () => png('cloud.png', 8, 8, (i) => [200, 200, 255, i < 32 ? 168 : 255]);

async function convert(page, file, values = {}) {
  await page.click('#clear-convert');
  await page.evaluate((v) => {
    for (const [selector, value] of Object.entries(v)) {
      const control = document.querySelector(selector);
      if (control.type === 'checkbox') control.checked = value; else control.value = value;
      control.dispatchEvent(new Event('change', { bubbles: true }));
    }
  }, values);
  await (await page.$('#convert-files')).uploadFile(file);
  await page.waitForFunction(() => document.querySelectorAll('#converted .card').length === 1 &&
                             !document.querySelector('#convert-progress:not([hidden])'), { timeout: 30_000 });
  return page.$eval('#converted .card', (card) => ({
    state: card.dataset.state,
    meta: card.querySelector('.meta')?.textContent,
    error: card.querySelector('.error')?.textContent,
    warnings: [...card.querySelectorAll('.warning')].map((w) => w.textContent),
  }));
}

test('many colours convert unasked, as the tool converts them; the exact palette demanded fails with the way out', async () => {
  const { page, errors } = await openApp(session, 'defaults-palette');
  await page.click('#tab-convert');
  assert.equal(await page.$eval('#quantize', (select) => select.value), 'auto');
  const file = await manyColours();
  const unasked = await convert(page, file);
  assert.equal(unasked.state, 'ok', unasked.error);
  assert.match(unasked.meta, /^30×20 · type 9 \(quantized \(quality\) where needed\) · /);
  tool('encode', '--force', file, '-o', path.join(fixtureDir, 'many.rle'));  // the tool's default succeeds too

  const exact = await convert(page, file, { '#quantize': 'exact' });
  assert.equal(exact.state, 'error');
  assert.deepEqual(exact.warnings, ['More than 256 colours, too many for the exact palette of Palette: exact only; ' +
                                    'with "exact where the colours fit, else quantize" (the default) they are quantized.']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('partial opacity that the store type cannot keep is told, as the tool tells it', async () => {
  const { page, errors } = await openApp(session, 'defaults-opacity');
  await page.click('#tab-convert');
  const file = await cloud();
  const opaque = 'keeps no partial opacity: partly transparent pixels became opaque (types 8 and 9 keep 5-bit opacity)';
  const pattern = 'keeps no partial opacity: partly transparent pixels became a pattern of opaque and transparent ' +
                  'ones (types 8 and 9 keep 5-bit opacity)';
  const cases = [
    [{ '#store-type': '3' }, [`type 3 ${opaque}`], ['-t', '3']],
    [{ '#store-type': '3', '#dither': true }, [`type 3 ${pattern}`], ['-t', '3', '--dither']],
    [{ '#store-type': '1', '#dither': true, '#quantize': 'always' }, [`type 1 ${opaque}`], ['-t', '1', '--dither', '--quantize']],
    [{ '#store-type': '9', '#dither': false, '#quantize': 'auto' }, [], ['-t', '9']],
  ];
  for (const [values, warnings, flags] of cases) {
    const card = await convert(page, file, values);
    assert.equal(card.state, 'ok', card.error);
    assert.deepEqual(card.warnings, warnings, JSON.stringify(values));
    // The tool warns in the same words.
    const said = spawnSync(toolPath, ['encode', '--force', file, ...flags, '-o', path.join(fixtureDir, 'cloud.rle')],
                           { encoding: 'utf8' }).stderr;
    assert.deepEqual(said.split('\n').filter(Boolean).map((line) => line.replace(`vantrel: warning: ${file}: `, '')), warnings);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a changed option applies at once to the files shown, replacing their cards, failures included', async () => {
  const { page, errors } = await openApp(session, 'defaults-again');
  await page.click('#tab-convert');
  const many = await manyColours();
  const shown = await convert(page, many, { '#quantize': 'exact' });
  assert.equal(shown.state, 'error');
  await (await page.$('#convert-files')).uploadFile(await cloud());
  await page.waitForFunction(() => document.querySelectorAll('#converted .card').length === 2 &&
                             !document.querySelector('#convert-progress:not([hidden])'), { timeout: 30_000 });
  await page.evaluate(() => {
    document.querySelector('#quantize').value = 'auto';
    document.querySelector('#quantize').dispatchEvent(new Event('change', { bubbles: true }));
  });
  await page.waitForFunction(() => [...document.querySelectorAll('#converted .card')].map((c) => c.dataset.state).join() === 'ok,ok' &&
                             !document.querySelector('#convert-progress:not([hidden])'), { timeout: 30_000 });
  const cards = await page.$$eval('#converted .card', (all) => all.map((c) => [c.dataset.name, c.querySelector('.meta').textContent]));
  assert.deepEqual(cards.map(([name]) => name), ['many.png', 'cloud.png'].map((n) => n.replace('.png', '.rle')));
  assert.match(cards[0][1], /\(quantized \(quality\) where needed\)/);
  assert.equal(await page.$eval('#status', (s) => s.textContent), '2 converted, 0 failed');
  // With nothing shown, a change converts nothing.
  await page.click('#clear-convert');
  await page.waitForFunction(() => document.querySelector('#status').textContent === 'Ready');
  await page.select('#store-type', '3');
  assert.equal(await page.$$eval('#converted .card', (all) => all.length), 0);
  assert.equal(await page.$eval('#status', (s) => s.textContent), 'Ready');
  assert.deepEqual(errors, []);
  await page.close();
});
