// The page as a person sees it, in Debian's chromium: what the store-type
// menu promises is what the file gets, the header tells a running job, a
// conversion that drops colours says so, cards are captioned only where a
// caption tells planes apart, the gallery is a grid of equal cells at 1280
// px, and at 400 px the places of cards not yet drawn are as tall as the
// cards, so the page does not jump while scrolling. Screenshots at both
// widths are the pictures of docs/web.md (web/gallery-1280.png and
// web/gallery-400.png are copies of them).
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { copyFile, mkdir, readdir, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { encode as encodePng } from 'fast-png';
import { artifactDir, downloaded, openApp, repoDir, startBrowser } from './support.mjs';

const examplesDir = path.join(repoDir, 'examples');
const examples = (await readdir(examplesDir)).filter((name) => name.endsWith('.rle')).sort();
const fixtureDir = path.join(artifactDir, 'layout-fixtures');

let session;
before(async () => {
  await rm(fixtureDir, { recursive: true, force: true });
  await mkdir(fixtureDir, { recursive: true });
  session = await startBrowser();
});
after(async () => session?.close());

async function waitForCards(page, gallery, count) {
  await page.waitForFunction((g, n) => document.querySelectorAll(`${g} .card`).length >= n &&
                             document.querySelector('.progress:not([hidden])') === null,
                             { timeout: 60_000 }, gallery, count);
}

async function choose(page, values) {
  await page.evaluate((v) => {
    for (const [selector, value] of Object.entries(v)) {
      const control = document.querySelector(selector);
      control.value = value;
      control.dispatchEvent(new Event('change', { bubbles: true }));
    }
  }, values);
}

// 12x8 opaque colours, red to blue.
async function colourPng() {
  const file = path.join(fixtureDir, 'colours.png');
  const data = Uint8Array.from({ length: 12 * 8 * 4 }, (_, i) => [i % 256, 90, 255 - (i % 256), 255][i % 4]);
  await writeFile(file, encodePng({ width: 12, height: 8, data, depth: 8, channels: 4 }));
  return file;
}

// The palette block's type (bytes 20..23) of a converted file: 3 for 16-bit
// entries, 5 for 32-bit ones.
function paletteType(bytes) {
  return bytes[20] | (bytes[21] << 8) | (bytes[22] << 16) | (bytes[23] << 24);
}

test('the store-type menu names no palette depth, and the depth chosen is the one written', async () => {
  const { page, errors, downloadDir } = await openApp(session, 'layout-depth');
  await page.click('#tab-convert');
  const labels = await page.$$eval('#store-type option', (options) => options.map((o) => o.textContent));
  assert.equal(labels.length, 6, labels.join(' | '));
  for (const label of labels) assert.doesNotMatch(label, /\b(16|32) ?bit/, label);
  const input = await page.$('#convert-files');
  const png = await colourPng();
  const runs = [['1', '16', 3], ['1', '32', 5], ['9', '16', 3], ['9', '32', 5]];
  for (const [type, depth, palette] of runs) {
    await page.click('#clear-convert');
    await choose(page, { '#store-type': type, '#palette-depth': depth });
    await input.uploadFile(png);
    await waitForCards(page, '#converted', 1);
    await rm(path.join(downloadDir, 'colours.rle'), { force: true });
    await page.click('#converted .card button[data-action="rle"]');
    const bytes = await downloaded(downloadDir, 'colours.rle');
    assert.deepEqual([bytes[14], paletteType(bytes)], [Number(type), palette], `type ${type}, depth ${depth}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('the header says what runs while the progress bar shows, never Ready', async () => {
  const folder = path.join(fixtureDir, 'busy');
  await mkdir(folder, { recursive: true });
  for (let i = 0; i < 600; ++i) {
    const source = examples[i % examples.length];
    await copyFile(path.join(examplesDir, source), path.join(folder, `${i}-${source}`));
  }
  const { page, errors } = await openApp(session, 'layout-busy');
  // Every change of the progress bar or the header, as the page makes it.
  await page.evaluate(() => {
    window.seen = [];
    const note = () => window.seen.push({
      bar: !document.querySelector('#view-progress').hidden, status: document.querySelector('#status').textContent,
    });
    new MutationObserver(note).observe(document.querySelector('header'), { subtree: true, childList: true, characterData: true });
    new MutationObserver(note).observe(document.querySelector('#view-progress'), { attributes: true });
  });
  await (await page.$('#open-folder')).uploadFile(folder);
  await waitForCards(page, '#gallery', 600);
  const seen = await page.evaluate(() => window.seen);
  const busy = seen.filter(({ bar }) => bar);
  assert.ok(busy.length > 0, 'the progress bar showed');
  assert.deepEqual(busy.filter(({ status }) => !/^Opening \d+ of 600…$/.test(status)), []);
  assert.equal(await page.$eval('#status', (s) => s.textContent), '600 files open');
  assert.deepEqual(errors, []);
  await page.close();
});

test('colour art converted as a shadow type warns as the tool does', async () => {
  const { page, errors } = await openApp(session, 'layout-shadow');
  await page.click('#tab-convert');
  const input = await page.$('#convert-files');
  const png = await colourPng();
  for (const [type, warned] of [['6', true], ['7', true], ['8', false]]) {
    await page.click('#clear-convert');
    await choose(page, { '#store-type': type });
    await input.uploadFile(png);
    await waitForCards(page, '#converted', 1);
    const warning = await page.$eval('#converted .card', (card) => card.querySelector('.warning')?.textContent ?? '');
    assert.equal(warning, warned
      ? `type ${type} stores shadows: every colour becomes black (types 3, 8 and 9 keep colours)` : '', type);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a card is captioned only where it shows two planes', async () => {
  const { page, errors } = await openApp(session, 'layout-captions');
  await (await page.$('#open-files')).uploadFile(path.join(examplesDir, 'coin.rle'), path.join(examplesDir, 'gem.rle'));
  await waitForCards(page, '#gallery', 2);
  const captions = await page.$$eval('#gallery .card', (cards) => cards.map((card) =>
    [card.dataset.name, [...card.querySelectorAll('figcaption')].map((c) => c.textContent)]));
  assert.deepEqual(captions, [['coin.rle', []], ['gem.rle', ['image', 'team-colour mask']]]);
  assert.deepEqual(errors, []);
  await page.close();
});

// Every example three times, so that rows fill and the page scrolls.
async function openMany(page, copies) {
  const folder = path.join(fixtureDir, `gallery-${copies}`);
  await rm(folder, { recursive: true, force: true });
  await mkdir(folder, { recursive: true });
  for (let i = 0; i < copies; ++i) {
    for (const name of examples) await copyFile(path.join(examplesDir, name), path.join(folder, `${i}-${name}`));
  }
  await (await page.$('#open-folder')).uploadFile(folder);
  await waitForCards(page, '#gallery', copies * examples.length);
}

test('at 1280 px the gallery is a grid of equal cells that fills the width', async () => {
  const { page, errors } = await openApp(session, 'layout-1280');
  await page.setViewport({ width: 1280, height: 900 });
  await openMany(page, 3);
  const layout = await page.evaluate(() => {
    const gallery = document.querySelector('#gallery').getBoundingClientRect();
    const boxes = [...document.querySelectorAll('#gallery .card')].map((card) => card.getBoundingClientRect());
    const firstRow = boxes.filter((box) => Math.abs(box.top - boxes[0].top) < 1);
    return { left: gallery.left, right: gallery.right, widths: boxes.map((b) => Math.round(b.width)),
             rowLeft: firstRow[0].left, rowRight: firstRow.at(-1).right, perRow: firstRow.length };
  });
  assert.ok(layout.perRow >= 4, `${layout.perRow} cards in a row`);
  assert.equal(new Set(layout.widths).size, 1, `card widths ${[...new Set(layout.widths)]}`);
  assert.ok(Math.abs(layout.rowLeft - layout.left) < 1 && Math.abs(layout.rowRight - layout.right) < 1,
            `the first row spans ${layout.rowLeft}..${layout.rowRight}, the gallery ${layout.left}..${layout.right}`);
  await page.screenshot({ path: path.join(artifactDir, 'gallery-1280.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('at 400 px cards not yet drawn hold the height they get, so scrolling does not move the page', async () => {
  const { page, errors } = await openApp(session, 'layout-400');
  await page.setViewport({ width: 400, height: 800 });
  await openMany(page, 3);
  const heights = () => page.$$eval('#gallery .card', (cards) => cards.map((card) => card.getBoundingClientRect().height));
  const before = await heights();
  // Scrolled through, every card has been drawn once and keeps that height.
  const total = await page.evaluate(() => document.documentElement.scrollHeight);
  for (let y = 0; y < total; y += 300) {
    await page.evaluate((top) => window.scrollTo(0, top), y);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  }
  const drawn = await heights();
  const off = drawn.map((h, i) => Math.abs(h - before[i])).filter((d) => d > 4);
  assert.deepEqual(off, [], `placeholders off by ${off.map(Math.round)} px`);
  await page.evaluate(() => window.scrollTo(0, 0));
  await page.screenshot({ path: path.join(artifactDir, 'gallery-400.png') });
  assert.deepEqual(errors, []);
  await page.close();
});
