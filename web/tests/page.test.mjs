// The web app in a real browser: Debian's chromium, driven as a person would
// use the page, checked against the native vantrel tool.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { copyFile, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { decode as decodePng, encode as encodePng } from 'fast-png';
import { unzipSync } from 'fflate';
import { tint } from '../src/TeamColor.js';
import {
  artifactDir, canvasMismatches, downloaded, openApp, pngPixels, repoDir, startBrowser, tool, toolError, toolPath,
} from './support.mjs';

const examplesDir = path.join(repoDir, 'examples');
const examples = (await readdir(examplesDir)).filter((name) => name.endsWith('.rle')).sort();
const nativeDir = path.join(artifactDir, 'native');
const fixtureDir = path.join(artifactDir, 'fixtures');

let session;
before(async () => {
  await rm(nativeDir, { recursive: true, force: true });
  await mkdir(nativeDir, { recursive: true });
  await mkdir(fixtureDir, { recursive: true });
  session = await startBrowser();
});
after(async () => session?.close());

// The tool's decode of an example: {rgba, mask (grey plane or null), description}.
const nativeDecodes = new Map();
async function nativeDecode(name) {
  if (!nativeDecodes.has(name)) {
    const base = path.join(nativeDir, name.replace(/\.rle$/, ''));
    tool('decode', '--rgba', '--mask', 'always', path.join(examplesDir, name), '-o', `${base}.png`);
    const image = await pngPixels(`${base}.png`);
    const masked = (await readdir(nativeDir)).includes(`${path.basename(base)}.mask.png`);
    const info = JSON.parse(tool('info', '--json', path.join(examplesDir, name)));
    nativeDecodes.set(name, {
      ...image, mask: masked ? (await pngPixels(`${base}.mask.png`)).data : null, info,
    });
  }
  return nativeDecodes.get(name);
}

// The tool's RGBA and mask planes of RLE bytes.
async function toolDecode(bytes, name) {
  const file = path.join(nativeDir, `${name}.rle`);
  await writeFile(file, bytes);
  tool('decode', '--force', '--rgba', '--mask', 'always', file, '-o', path.join(nativeDir, `${name}.png`));
  return { rgba: (await pngPixels(path.join(nativeDir, `${name}.png`))).data,
           mask: (await pngPixels(path.join(nativeDir, `${name}.mask.png`))).data };
}

// What one card of the gallery shows.
function readCard(page, selector) {
  return page.$eval(selector, (card) => {
    const pixels = (canvas) => canvas &&
      Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data);
    const image = card.querySelector('canvas.sprite-image');
    return {
      id: card.dataset.id,
      state: card.dataset.state,
      name: card.querySelector('h2').textContent,
      meta: card.querySelector('.meta')?.textContent,
      description: card.querySelector('.description')?.textContent,
      error: card.querySelector('.error')?.textContent,
      kind: card.querySelector('.error')?.dataset.kind,
      width: image?.width,
      height: image?.height,
      rgba: pixels(image),
      mask: pixels(card.querySelector('canvas.sprite-mask')),
    };
  });
}

const cardSelector = (gallery, name) => `${gallery} .card[data-name="${name}"]`;

async function waitForCards(page, gallery, count) {
  await page.waitForFunction((g, n) => document.querySelectorAll(`${g} .card`).length >= n &&
                             document.querySelector('.progress:not([hidden])') === null,
                             { timeout: 60_000 }, gallery, count);
}

async function clickAndDownload(page, selector, downloadDir, name) {
  await rm(path.join(downloadDir, name), { force: true });
  await page.click(selector);
  return downloaded(downloadDir, name);
}

// Chromium drops a download that comes as the eleventh of a quick run (each
// started within a few tens of milliseconds of the one before), as a guard
// against pages that flood the disk. A person clicking never comes close, but
// a test that clicks the next button the moment a file lands does: so each
// page here starts only a few downloads one by one, and takes the rest as one
// zip, as a person with many sprites would.
test('every bundled example shows the tool\'s pixels, mask and facts, and downloads as exact PNGs', async () => {
  const { page, errors, downloadDir } = await openApp(session, 'view');
  const input = await page.$('#open-files');
  await input.uploadFile(...examples.map((name) => path.join(examplesDir, name)));
  await waitForCards(page, '#gallery', examples.length);

  const expectedZip = [];
  for (const name of examples) {
    const native = await nativeDecode(name);
    const card = await readCard(page, cardSelector('#gallery', name));
    assert.equal(card.state, 'ok', `${name}: ${card.error}`);
    assert.equal(card.description, native.info.description, name);
    assert.equal(card.meta.startsWith(`${native.width}×${native.height} · type `), true, card.meta);
    assert.deepEqual(canvasMismatches(card.rgba, native.data), [], `${name}: pixels shown`);

    const teamColoured = native.mask !== null && native.mask.some((v) => v !== 0);
    assert.equal(card.mask !== null, teamColoured, `${name}: mask shown exactly when it holds team colour`);
    expectedZip.push(name.replace(/\.rle$/, '.png'));
    if (teamColoured) {
      assert.deepEqual(card.mask.filter((_, i) => i % 4 === 0), Array.from(native.mask), `${name}: mask shown`);
      expectedZip.push(name.replace(/\.rle$/, '.mask.png'));
    }
  }

  // A card's own buttons: an image without team colour, and one with its mask.
  const checkPng = (png, native, name) => {
    assert.equal(png.channels, 4, name);
    assert.equal(png.depth, 8, name);
    assert.deepEqual(Buffer.from(png.data), Buffer.from(native.data), `${name}: downloaded PNG`);
    assert.equal(png.text.Description, native.info.description, name);
  };
  const checkMask = (png, native, name) => {
    assert.equal(png.channels, 1, name);
    assert.deepEqual(Buffer.from(png.data), Buffer.from(native.mask), `${name}: downloaded mask`);
  };
  for (const [name, planes] of [['coin.rle', ['png']], ['gem.rle', ['png', 'mask-png']]]) {
    const native = await nativeDecode(name);
    for (const plane of planes) {
      const file = name.replace(/\.rle$/, plane === 'png' ? '.png' : '.mask.png');
      const png = decodePng(await clickAndDownload(
        page, `${cardSelector('#gallery', name)} button[data-action="${plane}"]`, downloadDir, file));
      (plane === 'png' ? checkPng : checkMask)(png, native, name);
    }
  }

  // Every sprite at once: its PNG, and its mask PNG where the card shows one.
  const zip = unzipSync(await clickAndDownload(page, '#download-pngs', downloadDir, 'vantrel-pngs.zip'));
  assert.deepEqual(Object.keys(zip).sort(), expectedZip.sort());
  for (const name of examples) {
    const native = await nativeDecode(name);
    checkPng(decodePng(zip[name.replace(/\.rle$/, '.png')]), native, name);
    const mask = zip[name.replace(/\.rle$/, '.mask.png')];
    if (mask) checkMask(decodePng(mask), native, name);
  }
  await page.evaluate(() => {
    document.querySelector('#zoom').value = '3';
    document.querySelector('#zoom').dispatchEvent(new Event('input'));
  });
  await page.screenshot({ path: path.join(artifactDir, 'gallery.png'), fullPage: true });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a file that is no sprite shows the library\'s error in its card, beside good ones', async () => {
  const bad = [
    ['not-a-sprite.rle', Buffer.from('This is a text file, not a sprite.\n')],
    ['cut-short.rle', (await readFile(path.join(examplesDir, 'gem.rle'))).subarray(0, 600)],
    ['empty.rle', Buffer.alloc(0)],
  ];
  for (const [name, bytes] of bad) await writeFile(path.join(fixtureDir, name), bytes);
  const { page, errors } = await openApp(session, 'errors');
  const input = await page.$('#open-files');
  await input.uploadFile(path.join(examplesDir, 'coin.rle'), ...bad.map(([name]) => path.join(fixtureDir, name)));
  await waitForCards(page, '#gallery', bad.length + 1);
  assert.equal((await readCard(page, cardSelector('#gallery', 'coin.rle'))).state, 'ok');
  for (const [name] of bad) {
    const card = await readCard(page, cardSelector('#gallery', name));
    assert.equal(card.state, 'error', name);
    assert.equal(card.error, toolError(path.join(fixtureDir, name), 'info').replace(`${fixtureDir}/`, ''), name);
    assert.match(card.kind, /^(invalid-file|truncated)$/, name);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('an empty (0x0) sprite shows, and Download PNG says why there is none', async () => {
  const { page, errors } = await openApp(session, 'empty-sprite');
  const bytes = await page.evaluate(async () => {
    const vantrel = await import('./vantrel.mjs');
    return Array.from(vantrel.encode(new Uint8Array(0), 0, 0, { storeType: 3 }));
  });
  const file = path.join(fixtureDir, 'nothing.rle');
  await writeFile(file, Buffer.from(bytes));
  await (await page.$('#open-files')).uploadFile(file);
  await waitForCards(page, '#gallery', 1);
  const card = await page.$eval(cardSelector('#gallery', 'nothing.rle'),
                                (node) => ({ state: node.dataset.state, meta: node.querySelector('.meta').textContent }));
  assert.equal(card.state, 'ok');
  assert.ok(card.meta.startsWith('0×0 · type 3'), card.meta);
  await page.click(`${cardSelector('#gallery', 'nothing.rle')} button[data-action="png"]`);
  await page.waitForFunction(() => document.querySelector('#status').classList.contains('bad'), { timeout: 10_000 });
  const toolMessage = toolError(file, 'decode', '-o', path.join(nativeDir, 'nothing.png'));
  assert.equal(await page.$eval('#status', (node) => node.textContent), toolMessage);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the team-colour preview tints each sprite by its mask, and turns off again', async () => {
  const { page, errors } = await openApp(session, 'tint');
  const input = await page.$('#open-files');
  await input.uploadFile(path.join(examplesDir, 'gem.rle'), path.join(examplesDir, 'coin.rle'));
  await waitForCards(page, '#gallery', 2);
  const setTint = (on, color) => page.evaluate((on, color) => {
    const picker = document.querySelector('#team-color');
    picker.value = color;
    picker.dispatchEvent(new Event('input'));
    const box = document.querySelector('#team-on');
    box.checked = on;
    box.dispatchEvent(new Event('change'));
  }, on, color);
  const waitForTint = (value) => page.waitForFunction(
    (v) => document.querySelector('#gallery').dataset.tint === v, { timeout: 10_000 }, value);

  const gem = await nativeDecode('gem.rle');
  await setTint(true, '#3366cc');
  await waitForTint('#3366cc');
  const tinted = await readCard(page, cardSelector('#gallery', 'gem.rle'));
  const expected = tint(gem.data, gem.mask, [0x33, 0x66, 0xcc]);
  const toolTinted = path.join(nativeDir, 'gem-tinted.png');
  tool('decode', '--force', '--team-color', '3366cc', path.join(examplesDir, 'gem.rle'), '-o', toolTinted);
  assert.deepEqual(Buffer.from(expected), Buffer.from((await pngPixels(toolTinted)).data),
                   'the page and the tool tint alike');
  assert.notDeepEqual(Array.from(expected), Array.from(gem.data), 'the example has team-colour pixels');
  assert.deepEqual(canvasMismatches(tinted.rgba, expected), []);
  await page.screenshot({ path: path.join(artifactDir, 'team-colour.png') });
  const coin = await nativeDecode('coin.rle');
  assert.deepEqual(canvasMismatches((await readCard(page, cardSelector('#gallery', 'coin.rle'))).rgba, coin.data), [],
                   'a sprite without a mask stays as it is');

  await setTint(false, '#3366cc');
  await waitForTint('');
  assert.deepEqual(canvasMismatches((await readCard(page, cardSelector('#gallery', 'gem.rle'))).rgba, gem.data), []);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the tabs work from the keyboard: Tab reaches the selected one, the arrow keys switch', async () => {
  const { page, errors } = await openApp(session, 'tab-keys');
  const state = () => page.evaluate(() => ({
    focused: document.activeElement.id,
    selected: document.querySelector('[role="tab"][aria-selected="true"]').id,
    shown: [...document.querySelectorAll('[role="tabpanel"]')].filter((panel) => !panel.hidden).map((panel) => panel.id),
  }));
  await page.keyboard.press('Tab');
  assert.deepEqual(await state(), { focused: 'tab-view', selected: 'tab-view', shown: ['view'] });
  await page.keyboard.press('Tab');
  assert.equal((await state()).focused, 'open-files', 'Tab goes from the tabs into the panel');
  await page.keyboard.down('Shift');
  await page.keyboard.press('Tab');
  await page.keyboard.up('Shift');
  for (const [key, tab, panel] of [['ArrowRight', 'tab-convert', 'convert'], ['ArrowRight', 'tab-view', 'view'],
                                   ['ArrowLeft', 'tab-convert', 'convert'], ['Home', 'tab-view', 'view'],
                                   ['End', 'tab-convert', 'convert']]) {
    await page.keyboard.press(key);
    assert.deepEqual(await state(), { focused: tab, selected: tab, shown: [panel] }, key);
  }
  await page.keyboard.press('Tab');
  assert.equal((await state()).focused, 'convert-files', 'the unselected tab is not in the Tab order');
  assert.deepEqual(errors, []);
  await page.close();
});

test('each tab keeps its own status line', async () => {
  await writeFixtures();
  const { page, errors } = await openApp(session, 'statuses');
  const status = () => page.$eval('#status', (node) => node.textContent);
  await (await page.$('#open-files')).uploadFile(path.join(examplesDir, 'gem.rle'), path.join(examplesDir, 'coin.rle'));
  await waitForCards(page, '#gallery', 2);
  assert.equal(await status(), '2 files open');
  await page.click('#tab-convert');
  assert.equal(await status(), 'Ready');
  await setConvertOptions(page, { type: 9 });  // the exact palette, which many.png does not fit
  await (await page.$('#convert-files')).uploadFile(path.join(fixtureDir, 'few.png'), path.join(fixtureDir, 'many.png'));
  await waitForCards(page, '#converted', 2);
  assert.equal(await status(), '1 converted, 1 failed');
  await page.click('#tab-view');
  assert.equal(await status(), '2 files open');
  await page.click('#tab-convert');
  assert.equal(await status(), '1 converted, 1 failed');
  assert.deepEqual(errors, []);
  await page.close();
});

test('every control on both tabs has a name a screen reader can say', async () => {
  const { page, errors } = await openApp(session, 'control-names');
  await (await page.$('#open-files')).uploadFile(path.join(examplesDir, 'gem.rle'));
  await waitForCards(page, '#gallery', 1);
  const unnamed = async () => {
    const out = [];
    const walk = (node) => {
      if (!['StaticText', 'generic', 'none', 'RootWebArea', 'banner', 'main', 'form', 'status', 'option'].includes(node.role) &&
          !node.name) out.push(node.role);
      for (const child of node.children ?? []) walk(child);
    };
    walk(await page.accessibility.snapshot());
    return out;
  };
  assert.deepEqual(await unnamed(), [], 'view tab');
  const teamControls = (await page.accessibility.snapshot()).children.find((node) => node.role === 'main').children
    .filter((node) => ['checkbox', 'ColorWell'].includes(node.role)).map((node) => node.name);
  assert.deepEqual(teamControls, ['Team colour', 'The team colour']);
  const images = await page.$$eval('#gallery canvas', (canvases) => canvases.map((c) => [c.role, c.ariaLabel]));
  assert.deepEqual(images, [['img', 'gem.rle: image'], ['img', 'gem.rle: team-colour mask']]);
  await page.click('#tab-convert');
  assert.deepEqual(await unnamed(), [], 'convert tab');
  assert.deepEqual(errors, []);
  await page.close();
});

test('in a phone-wide window neither tab is wider than the window', async () => {
  await writeFixtures();
  const { page, errors } = await openApp(session, 'narrow');
  await page.setViewport({ width: 320, height: 640 });
  await (await page.$('#open-files')).uploadFile(path.join(examplesDir, 'gem.rle'));
  await waitForCards(page, '#gallery', 1);
  await page.click('#tab-convert');
  await (await page.$('#convert-files')).uploadFile(path.join(fixtureDir, 'few.png'));
  await waitForCards(page, '#converted', 1);
  const overflow = () => page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
  await page.screenshot({ path: path.join(artifactDir, 'narrow-convert.png'), fullPage: true });
  assert.equal(await overflow(), 0, 'the convert tab scrolls sideways');
  await page.click('#tab-view');
  await page.screenshot({ path: path.join(artifactDir, 'narrow-view.png'), fullPage: true });
  assert.equal(await overflow(), 0, 'the view tab scrolls sideways');
  assert.deepEqual(errors, []);
  await page.close();
});

// PNG fixtures of several colour types, made here.
function gradient(width, height, colours) {
  const rgba = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      const i = (y * width + x) * 4;
      const band = Math.floor((x * colours) / width);
      rgba.set([(band * 53 + y * 7) & 255, (band * 97) & 255, (y * 19 + 40) & 255,
                x === 0 ? 0 : y === 1 ? 128 : y === 2 ? 40 : 255], i);
    }
  }
  return rgba;
}

async function writeFixtures() {
  const fixtures = {
    'few.png': encodePng({ width: 20, height: 14, data: gradient(20, 14, 6), depth: 8, channels: 4 }),
    'few.mask.png': encodePng({ width: 20, height: 14, depth: 8, channels: 1,
                                data: Uint8Array.from({ length: 280 }, (_, i) => (i % 20 < 10 ? 0 : (i * 37) & 255)) }),
    'many.png': encodePng({ width: 40, height: 30, data: gradient(40, 30, 40), depth: 8, channels: 4 }),
    'indexed.png': encodePng({
      width: 9, height: 7, depth: 8, channels: 1,
      data: Uint8Array.from({ length: 63 }, (_, i) => (i * 5) % 12),
      palette: Array.from({ length: 12 }, (_, i) => [i * 20, 255 - i * 20, (i * 70) & 255, i === 3 ? 0 : 255]),
    }),
    'grey16.png': encodePng({ width: 8, height: 8, depth: 16, channels: 2,
                              data: Uint16Array.from({ length: 128 }, (_, i) => (i * 2741) & 0xffff) }),
    'grey4.png': encodePng({ width: 10, height: 3, depth: 4, channels: 1,
                             data: Uint8Array.from({ length: 15 }, (_, i) => (i * 0x35) & 255) }),
  };
  for (const [name, bytes] of Object.entries(fixtures)) await writeFile(path.join(fixtureDir, name), bytes);
}

async function setConvertOptions(page, { type, quantize = false, quantizer = 'quality', dither = false, depth = 32,
                                         masks = true }) {
  await page.evaluate((o) => {
    const set = (selector, property, value) => {
      const control = document.querySelector(selector);
      control[property] = value;
      control.dispatchEvent(new Event('change', { bubbles: true }));
    };
    set('#store-type', 'value', String(o.type));
    set('#quantize', 'value', o.quantize === 'auto' ? 'auto' : o.quantize ? 'always' : 'exact');
    set('#quantizer', 'value', o.quantizer);
    set('#dither', 'checked', o.dither);
    set('#palette-depth', 'value', String(o.depth));
    set('#use-masks', 'checked', o.masks);
  }, { type, quantize, quantizer, dither, depth, masks });
}

// The tool's warning about the mask of a file, without 'vantrel: warning: NAME: '.
function toolMaskWarning(png, ...flags) {
  const result = spawnSync(toolPath, ['encode', '--force', png, ...flags, '-o', path.join(nativeDir, 'warned.rle')],
                           { encoding: 'utf8' });
  const line = result.stderr.split('\n').find((l) => l.startsWith('vantrel: warning: ') && l.includes('mask'));
  return line ? line.slice('vantrel: warning: '.length).replace(`${png}: `, '') : '';
}

// The tool's --quantize took the octree before --quantizer came; the tests
// speak to the tool in the words it knows.
const toolHasQuantizer = tool('encode', '--help').includes('--quantizer');

function toolFlags({ type, quantize = false, quantizer = 'quality', dither = false, depth = 32, masks = true }) {
  // quantize false is the page's 'exact only', which the tool calls never
  // (its default is the automatic palette).
  const quantizing = [...(quantize === 'auto' ? ['--quantize', 'auto'] : quantize ? ['--quantize'] : ['--quantize', 'never']),
                      ...(quantize && toolHasQuantizer ? ['--quantizer', quantizer] : [])];
  return ['--type', String(type), ...quantizing, ...(dither ? ['--dither'] : []),
          '--palette-depth', String(depth), ...(masks ? [] : ['--no-mask'])];
}

// Whether the tool and the page both have the quality quantizer.
async function qualityQuantizer(page) {
  if (!toolHasQuantizer) return false;
  return page.evaluate(async () => {
    const vantrel = await import('./vantrel.mjs');
    try {
      vantrel.encode(new Uint8Array(4), 1, 1, { storeType: 9, quantize: true, quantizer: 'quality' });
      return true;
    } catch (error) {
      if (error.kind === 'unsupported') return false;
      throw error;
    }
  });
}

// [the PNG (and its mask beside it), the options]
const conversions = [
  ['few.png', { type: 9 }],
  ['few.png', { type: 9, masks: false }],
  ['few.png', { type: 1, depth: 16 }],
  ['few.png', { type: 3 }],
  ['few.png', { type: 6 }],
  ['few.png', { type: 7 }],
  ['few.png', { type: 8, dither: true }],
  ['many.png', { type: 9, quantize: true }],
  ['many.png', { type: 9, quantize: true, dither: true }],
  ['many.png', { type: 9, quantize: true, quantizer: 'octree', dither: true }],
  ['many.png', { type: 1, quantize: true, quantizer: 'octree' }],
  ['many.png', { type: 1, quantize: true, dither: true }],
  ['many.png', { type: 9, quantize: 'auto' }],
  ['many.png', { type: 9, quantize: 'auto', quantizer: 'octree' }],
  ['few.png', { type: 9, quantize: 'auto', dither: true }],
  ['indexed.png', { type: 9 }],
  ['indexed.png', { type: 8 }],
  ['grey16.png', { type: 8 }],
  ['grey4.png', { type: 3 }],
];

test('converting PNGs in the page gives the bytes of vantrel encode, singly and in one zip', async (t) => {
  await writeFixtures();
  const convertPage = async () => {
    const opened = await openApp(session, 'convert');
    await opened.page.click('#tab-convert');
    return opened;
  };
  // Each option set: the PNG converted on its own, its card's download held
  // to vantrel encode. A page takes a few of them; then a fresh page goes on.
  const perPage = 6;
  let app = await convertPage();
  let downloads = 0;
  const quality = await qualityQuantizer(app.page);
  for (const [png, options] of conversions) {
    const label = `${png} ${toolFlags(options).join(' ')}`;
    if (options.quantize && (options.quantizer ?? 'quality') === 'quality' && !quality) {
      t.diagnostic(`skipped, no quality quantizer in the tool or the page yet: ${label}`);
      continue;
    }
    if (downloads === perPage) {
      assert.deepEqual(app.errors, []);
      await app.page.close();
      app = await convertPage();
      downloads = 0;
    }
    const { page, downloadDir } = app;
    await page.click('#clear-convert');
    await setConvertOptions(page, options);
    const files = [path.join(fixtureDir, png)];
    const maskFile = png.replace(/\.png$/, '.mask.png');
    if ((await readdir(fixtureDir)).includes(maskFile)) files.push(path.join(fixtureDir, maskFile));
    await (await page.$('#convert-files')).uploadFile(...files);
    await waitForCards(page, '#converted', 1);
    const rleName = png.replace(/\.png$/, '.rle');
    const card = await readCard(page, cardSelector('#converted', rleName));
    assert.equal(card.state, 'ok', `${label}: ${card.error}`);

    const expectedFile = path.join(nativeDir, `${rleName}`);
    tool('encode', '--force', path.join(fixtureDir, png), ...toolFlags(options), '-o', expectedFile);
    const expected = await readFile(expectedFile);
    const got = await clickAndDownload(page, `${cardSelector('#converted', rleName)} button[data-action="rle"]`,
                                       downloadDir, rleName);
    ++downloads;
    // The quality quantizer's palette order may differ between the C++
    // standard libraries of the native and the wasm build, and the page keeps
    // a palette PNG's order where the tool may not; the image must not differ.
    if (png === 'indexed.png' || (options.quantize && (options.quantizer ?? 'quality') === 'quality')) {
      assert.equal(got.length, expected.length, label);
      assert.deepEqual(await toolDecode(got, 'page'), await toolDecode(expected, 'tool'), label);
    } else {
      assert.deepEqual(got, expected, label);
    }
  }
  const { page, errors, downloadDir } = app;
  const input = await page.$('#convert-files');

  // Several files at once, downloaded as one zip.
  await page.click('#clear-convert');
  const zipOptions = { type: 9, quantize: true, quantizer: 'octree' };
  await setConvertOptions(page, zipOptions);
  await input.uploadFile(...['few.png', 'few.mask.png', 'many.png', 'indexed.png'].map((f) => path.join(fixtureDir, f)));
  await waitForCards(page, '#converted', 3);
  const zip = unzipSync(await clickAndDownload(page, '#download-zip', downloadDir, 'vantrel-sprites.zip'));
  assert.deepEqual(Object.keys(zip).sort(), ['few.rle', 'indexed.rle', 'many.rle']);
  for (const name of Object.keys(zip)) {
    const expectedFile = path.join(nativeDir, name);
    tool('encode', '--force', path.join(fixtureDir, name.replace(/\.rle$/, '.png')), ...toolFlags(zipOptions),
         '-o', expectedFile);
    assert.deepEqual(Buffer.from(zip[name]), await readFile(expectedFile), `zip entry ${name}`);
  }
  await page.screenshot({ path: path.join(artifactDir, 'convert.png'), fullPage: true });
  assert.deepEqual(errors, []);
  await page.close();
});

test('the zip keeps every converted file when PNGs of one name come twice, also converted again', async () => {
  await writeFixtures();
  const { page, errors, downloadDir } = await openApp(session, 'convert-same-name');
  await page.click('#tab-convert');
  const input = await page.$('#convert-files');
  const twin = path.join(fixtureDir, 'twin');
  await mkdir(twin, { recursive: true });
  await copyFile(path.join(fixtureDir, 'few.png'), path.join(twin, 'few.png'));
  await setConvertOptions(page, { type: 9 });
  for (const [i, folder] of [fixtureDir, twin].entries()) {
    await input.uploadFile(path.join(folder, 'few.png'));
    await waitForCards(page, '#converted', i + 1);
  }
  // A changed option converts both again, under the same names.
  await setConvertOptions(page, { type: 8, dither: true });
  await page.waitForFunction(() => [...document.querySelectorAll('#converted .card .meta')]
    .filter((meta) => meta.textContent.includes('type 8')).length === 2 &&
    !document.querySelector('#convert-progress:not([hidden])'), { timeout: 30_000 });
  const zip = unzipSync(await clickAndDownload(page, '#download-zip', downloadDir, 'vantrel-sprites.zip'));
  const names = ['few.rle', 'few (2).rle'];
  assert.deepEqual(Object.keys(zip).sort(), [...names].sort());
  const expectedFile = path.join(nativeDir, 'same-name.rle');
  tool('encode', '--force', path.join(fixtureDir, 'few.png'), ...toolFlags({ type: 8, dither: true }), '-o', expectedFile);
  for (const name of names) assert.deepEqual(Buffer.from(zip[name]), await readFile(expectedFile), name);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a card names only the options its store type has', async () => {
  await writeFixtures();
  const { page, errors } = await openApp(session, 'convert-meta');
  await page.click('#tab-convert');
  const input = await page.$('#convert-files');
  const cases = [
    [{ type: 9, quantize: true, quantizer: 'octree', depth: 16 }, ' (quantized (octree), 16-bit palette) · '],
    [{ type: 1, quantize: 'auto', quantizer: 'octree' }, ' (quantized (octree) where needed) · '],
    [{ type: 3, quantize: true, quantizer: 'octree', depth: 16 }, ' · '],
    [{ type: 6, quantize: 'auto', dither: true }, ' (dithered) · '],
    [{ type: 8, quantize: true, quantizer: 'octree', dither: true, depth: 16 }, ' (dithered) · '],
  ];
  for (const [options, shown] of cases) {
    await page.click('#clear-convert');
    await setConvertOptions(page, options);
    await input.uploadFile(path.join(fixtureDir, 'many.png'));
    await waitForCards(page, '#converted', 1);
    const card = await readCard(page, cardSelector('#converted', 'many.rle'));
    assert.equal(card.state, 'ok', card.error);
    assert.ok(card.meta.startsWith(`40×30 · type ${options.type}${shown}`), `${JSON.stringify(options)}: ${card.meta}`);
    const greyed = await page.$$eval('#convert-options select:disabled', (selects) => selects.map((s) => s.id));
    assert.deepEqual(greyed, [1, 9].includes(options.type) ? [] : ['quantize', 'quantizer', 'palette-depth'],
                     `type ${options.type}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('a converted card says whether the mask beside the PNG was kept, as the tool warns', async () => {
  await writeFixtures();
  const { page, errors } = await openApp(session, 'convert-mask-note');
  await page.click('#tab-convert');
  const input = await page.$('#convert-files');
  const cases = [
    [{ type: 9 }, ' · mask from few.mask.png', true],
    [{ type: 1 }, ' · mask from few.mask.png', true],
    [{ type: 9, depth: 16 }, ' · 16-bit palette entries hold no team colour: the mask is lost', false],
    [{ type: 3 }, ' · type 3 has no team colour: the mask is not stored (types 1 and 9 keep it)', false],
    [{ type: 8 }, ' · type 8 has no team colour: the mask is not stored (types 1 and 9 keep it)', false],
    [{ type: 9, masks: false }, '', false],
  ];
  for (const [options, note, masked] of cases) {
    await page.click('#clear-convert');
    await setConvertOptions(page, options);
    await input.uploadFile(path.join(fixtureDir, 'few.png'), path.join(fixtureDir, 'few.mask.png'));
    await waitForCards(page, '#converted', 1);
    const card = await readCard(page, cardSelector('#converted', 'few.rle'));
    assert.equal(card.state, 'ok', card.error);
    const label = JSON.stringify(options);
    assert.match(card.description, /^type \d \([^)]*\)/, label);
    assert.equal(card.description.replace(/^type \d \([^)]*\)/, ''), note, label);
    assert.equal(card.mask !== null, masked, label);
    // The tool's warning for the same file, where it gives one.
    const warning = toolMaskWarning(path.join(fixtureDir, 'few.png'), ...toolFlags(options));
    if (note.includes('mask from')) assert.equal(warning, '', label);
    else if (note) assert.ok(warning.endsWith(note.slice(' · '.length)), `${label}: ${warning}`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('Download all waits until the folder being converted is done', async () => {
  await writeFixtures();
  const folder = path.join(fixtureDir, 'zip-while-converting');
  await rm(folder, { recursive: true, force: true });
  await mkdir(folder, { recursive: true });
  const count = 1500;
  for (let i = 0; i < count; ++i) await copyFile(path.join(fixtureDir, 'few.png'), path.join(folder, `${i}.png`));
  const { page, errors } = await openApp(session, 'zip-while-converting');
  await page.click('#tab-convert');
  await dropPaths(page, [folder]);
  const zipWhileRunning = await page.waitForFunction(() => {
    const running = !document.querySelector('#convert-progress').hidden;
    return running && document.querySelector('#converted .card') && { disabled: document.querySelector('#download-zip').disabled };
  }, { timeout: 30_000, polling: 'mutation' });
  assert.deepEqual(await zipWhileRunning.jsonValue(), { disabled: true });
  await waitForCards(page, '#converted', count);
  assert.equal(await page.$eval('#download-zip', (button) => button.disabled), false);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a PNG the encoder refuses shows the library\'s message in its card', async () => {
  const { page, errors } = await openApp(session, 'convert-errors');
  await page.click('#tab-convert');
  await setConvertOptions(page, { type: 9 });
  await writeFile(path.join(fixtureDir, 'broken.png'), Buffer.from('not a PNG at all'));
  await writeFixtures();
  const input = await page.$('#convert-files');
  await input.uploadFile(path.join(fixtureDir, 'many.png'), path.join(fixtureDir, 'broken.png'));
  await waitForCards(page, '#converted', 2);
  const many = await readCard(page, cardSelector('#converted', 'many.png'));
  assert.equal(many.state, 'error');
  // The card shows the library's message; the tool words the same refusal its own way.
  const toolMessage = toolError(path.join(fixtureDir, 'many.png'), 'encode', '--type', '9', '--quantize', 'never',
                                '-o', path.join(nativeDir, 'refused.rle'));
  assert.match(toolMessage, /^more than 256 colours/);
  assert.equal(many.error, 'Too many colors in image: full color quantization is needed.');
  assert.equal(many.kind, 'too-many-colors');
  const broken = await readCard(page, cardSelector('#converted', 'broken.png'));
  assert.equal(broken.state, 'error');
  assert.match(broken.error, /^PNG: /);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a cut-short PNG says so, as the tool does, wherever it was cut', async () => {
  await writeFixtures();
  const whole = await readFile(path.join(fixtureDir, 'many.png'));
  // In the header chunk, at the start of the image data, in its middle.
  const cuts = [20, 50, Math.floor(whole.length / 2)];
  const names = cuts.map((length) => `cut-${length}.png`);
  for (const [i, length] of cuts.entries()) await writeFile(path.join(fixtureDir, names[i]), whole.subarray(0, length));
  const { page, errors } = await openApp(session, 'convert-cut');
  await page.click('#tab-convert');
  await setConvertOptions(page, { type: 8 });
  await (await page.$('#convert-files')).uploadFile(...names.map((name) => path.join(fixtureDir, name)));
  await waitForCards(page, '#converted', names.length);
  for (const name of names) {
    const card = await readCard(page, cardSelector('#converted', name));
    assert.equal(card.state, 'error', name);
    const toolMessage = toolError(path.join(fixtureDir, name), 'encode', '--type', '8', '-o',
                                  path.join(nativeDir, 'cut.rle'));
    assert.equal(card.error, toolMessage, name);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('vantrel.mjs decodes (also in place) and encodes in the page itself, as in the worker', async () => {
  const { page, errors } = await openApp(session, 'module');
  const bytes = Array.from(await readFile(path.join(examplesDir, 'sky.rle')));
  const result = await page.evaluate(async (data) => {
    const vantrel = await import('./vantrel.mjs');
    const sprite = vantrel.decode(new Uint8Array(data));
    const again = vantrel.encode(sprite.rgba, sprite.width, sprite.height,
                                 { storeType: sprite.storeType, mask: sprite.mask });
    let failure;
    try {
      vantrel.decode(new Uint8Array(data.slice(0, 40)), { name: 'cut.rle' });
    } catch (error) {
      failure = { name: error.name, kind: error.kind, message: error.message, fileName: error.fileName };
    }
    // rgba and mask share one buffer; ImageData takes the rgba view as it is.
    const imageData = new ImageData(sprite.rgba, sprite.width, sprite.height);
    const inPlace = vantrel.decodeInPlace(new Uint8Array(data));
    const inPlaceCopy = { width: inPlace.width, height: inPlace.height, storeType: inPlace.storeType,
                          description: inPlace.description, rgba: Array.from(inPlace.rgba),
                          mask: Array.from(inPlace.mask),
                          imageData: new ImageData(inPlace.rgba, inPlace.width, inPlace.height).data.length };
    return { ...sprite, rgba: Array.from(sprite.rgba), mask: Array.from(sprite.mask),
             imageData: imageData.data.length, inPlace: inPlaceCopy,
             again: Array.from(vantrel.decode(again).rgba), failure, probe: vantrel.probe(new Uint8Array(data)).storeType };
  }, bytes);
  const { width, height, storeType, description } = result;
  assert.deepEqual(result.inPlace, { width, height, storeType, description, rgba: result.rgba, mask: result.mask,
                                     imageData: width * height * 4 });
  assert.equal(result.imageData, width * height * 4);
  const native = await nativeDecode('sky.rle');
  assert.deepEqual(result.rgba, Array.from(native.data));
  assert.deepEqual(result.mask, Array.from(native.mask));
  assert.deepEqual(result.again, Array.from(native.data));
  assert.equal(result.storeType, native.info.description.match(/^type (\d)/)[1] * 1);
  assert.equal(result.probe, result.storeType);
  assert.deepEqual(result.failure, { name: 'VantrelError', kind: 'truncated', message: 'Unexpected end of file.', fileName: 'cut.rle' });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a folder of a thousand sprites opens through the folder picker, with progress', async () => {
  const folder = path.join(fixtureDir, 'many-sprites');
  await rm(folder, { recursive: true, force: true });
  await mkdir(path.join(folder, 'nested'), { recursive: true });
  const count = 1200;
  for (let i = 0; i < count; ++i) {
    const source = examples[i % examples.length];
    await copyFile(path.join(examplesDir, source), path.join(folder, i % 2 ? 'nested' : '', `${i}-${source}`));
  }
  await writeFile(path.join(folder, 'notes.txt'), 'not a sprite, and not opened');
  const { page, errors, downloadDir } = await openApp(session, 'folder');
  const sawProgress = page.waitForSelector('#view-progress:not([hidden])', { timeout: 30_000 });
  const input = await page.$('#open-folder');
  await input.uploadFile(folder);
  await sawProgress;
  // A zip taken while the folder still opens would silently lack the rest.
  assert.equal(await page.$eval('#download-pngs', (button) => button.disabled), true);
  await waitForCards(page, '#gallery', count);
  const summary = await page.evaluate(() => ({
    cards: document.querySelectorAll('#gallery .card').length,
    failed: document.querySelectorAll('#gallery .card[data-state="error"]').length,
    nested: document.querySelectorAll('#gallery .card[data-name^="many-sprites/nested/"]').length,
  }));
  assert.deepEqual(summary, { cards: count, failed: 0, nested: count / 2 });
  // The whole folder in one download, under the paths it was opened with.
  const zip = unzipSync(await clickAndDownload(page, '#download-pngs', downloadDir, 'vantrel-pngs.zip'));
  const pngs = Object.keys(zip).filter((name) => !name.endsWith('.mask.png'));
  assert.equal(pngs.length, count);
  assert.equal(pngs.filter((name) => name.startsWith('many-sprites/nested/')).length, count / 2);
  assert.deepEqual(errors, []);
  await page.close();
});

test('Clear while a folder is still opening or converting stops it: the cards do not come back', async () => {
  await writeFixtures();
  const folders = { view: path.join(fixtureDir, 'clear-rle'), convert: path.join(fixtureDir, 'clear-png') };
  const count = 1500;
  for (const [tab, folder] of Object.entries(folders)) {
    await rm(folder, { recursive: true, force: true });
    await mkdir(folder, { recursive: true });
    const [source, ext] = tab === 'view' ? [path.join(examplesDir, 'gem.rle'), 'rle'] : [path.join(fixtureDir, 'few.png'), 'png'];
    for (let i = 0; i < count; ++i) await copyFile(source, path.join(folder, `${i}.${ext}`));
  }
  const cases = [
    ['view', '#gallery', '#open-folder', '#open-files', path.join(examplesDir, 'coin.rle'), 'coin.rle'],
    ['convert', '#converted', null, '#convert-files', path.join(fixtureDir, 'few.png'), 'few.rle'],
  ];
  const { page, errors } = await openApp(session, 'clear-running');
  for (const [tab, gallery, folderInput, filesInput, next, nextCard] of cases) {
    await page.click(`#tab-${tab}`);
    // The convert tab has no folder picker; its folders are dropped.
    if (folderInput) await (await page.$(folderInput)).uploadFile(folders[tab]);
    else await dropPaths(page, [folders[tab]]);
    await page.waitForFunction((g) => document.querySelectorAll(`${g} .card`).length > 0, { timeout: 30_000 }, gallery);
    await page.click(`#clear-${tab}`);
    await (await page.$(filesInput)).uploadFile(next);
    await waitForCards(page, gallery, 1);
    const names = await page.$$eval(`${gallery} .card`, (cards) => cards.map((card) => card.dataset.name));
    assert.deepEqual(names, [nextCard], `${tab}: ${names.length} cards after Clear`);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

test('opening nothing to open or convert says so', async () => {
  await writeFixtures();
  const folder = path.join(fixtureDir, 'no-sprites');
  await rm(folder, { recursive: true, force: true });
  await mkdir(folder, { recursive: true });
  await writeFile(path.join(folder, 'notes.txt'), 'not a sprite');
  await copyFile(path.join(fixtureDir, 'few.mask.png'), path.join(folder, 'few.mask.png'));
  const { page, errors } = await openApp(session, 'nothing');
  const status = () => page.$eval('#status', (node) => ({ text: node.textContent, bad: node.classList.contains('bad') }));
  await (await page.$('#open-folder')).uploadFile(folder);
  await page.waitForFunction(() => document.querySelector('#status').textContent !== 'Ready', { timeout: 10_000 });
  assert.deepEqual(await status(), { text: 'No .rle files to open.', bad: true });

  await page.click('#tab-convert');
  await (await page.$('#convert-files')).uploadFile(path.join(folder, 'few.mask.png'));
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('Nothing'), { timeout: 10_000 });
  assert.deepEqual(await status(), { text: 'Nothing to convert: files named *.mask.png are masks.', bad: true });
  assert.equal(await page.$$eval('#converted .card', (cards) => cards.length), 0);
  const textOnly = path.join(fixtureDir, 'text-only');
  await rm(textOnly, { recursive: true, force: true });
  await mkdir(textOnly, { recursive: true });
  await writeFile(path.join(textOnly, 'notes.txt'), 'not a PNG');
  await dropPaths(page, [textOnly]);
  await page.waitForFunction(() => document.querySelector('#status').textContent.startsWith('No PNG'), { timeout: 10_000 });
  assert.deepEqual(await status(), { text: 'No PNG files to convert.', bad: true });
  assert.deepEqual(errors, []);
  await page.close();
});

// Drops paths of this machine on the page as a person drags them from a file
// manager: chromium's own drag events, carrying the files (and folders).
async function dropPaths(page, paths) {
  const cdp = await page.createCDPSession();
  const data = { items: [], files: paths, dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver', 'drop']) {
    await cdp.send('Input.dispatchDragEvent', { type, x: 400, y: 400, data });
  }
  await cdp.detach();
}

test('while files are dragged over the page, its dashed frame takes in the whole window', async () => {
  const { page, errors } = await openApp(session, 'drag-frame');
  const cdp = await page.createCDPSession();
  const data = { items: [], files: [path.join(examplesDir, 'gem.rle')], dragOperationsMask: 1 };
  for (const type of ['dragEnter', 'dragOver']) await cdp.send('Input.dispatchDragEvent', { type, x: 400, y: 600, data });
  await page.waitForSelector('body.dragging');
  await page.screenshot({ path: path.join(artifactDir, 'dragging.png') });
  const frame = await page.$eval('main', (main) => ({ bottom: main.getBoundingClientRect().bottom, window: innerHeight }));
  assert.equal(frame.bottom, frame.window, 'the frame ends above the bottom of the window');
  await cdp.send('Input.dispatchDragEvent', { type: 'drop', x: 400, y: 600, data });
  await waitForCards(page, '#gallery', 1);
  await cdp.detach();
  assert.deepEqual(errors, []);
  await page.close();
});

test('dropped files and folders open in the gallery; dropped PNGs convert', async () => {
  const folder = path.join(fixtureDir, 'dropped');
  await rm(folder, { recursive: true, force: true });
  await mkdir(path.join(folder, 'nested'), { recursive: true });
  await copyFile(path.join(examplesDir, 'gem.rle'), path.join(folder, 'gem.rle'));
  await copyFile(path.join(examplesDir, 'coin.rle'), path.join(folder, 'nested', 'coin.rle'));
  await writeFile(path.join(folder, 'notes.txt'), 'not a sprite, and not opened');
  const loose = path.join(fixtureDir, 'loose.rle');
  await copyFile(path.join(examplesDir, 'coin.rle'), loose);
  const { page, errors, downloadDir } = await openApp(session, 'drop');
  await dropPaths(page, [folder, loose]);
  await waitForCards(page, '#gallery', 3);
  const names = await page.$$eval('#gallery .card', (cards) => cards.map((card) => card.dataset.name).sort());
  assert.deepEqual(names, ['dropped/gem.rle', 'dropped/nested/coin.rle', 'loose.rle']);
  const gem = await readCard(page, cardSelector('#gallery', 'dropped/gem.rle'));
  const native = await nativeDecode('gem.rle');
  assert.equal(gem.state, 'ok', gem.error);
  assert.deepEqual(canvasMismatches(gem.rgba, native.data), [], 'dropped gem.rle: pixels shown');

  await writeFixtures();
  await page.click('#tab-convert');
  await setConvertOptions(page, { type: 9 });
  await dropPaths(page, [path.join(fixtureDir, 'few.png'), path.join(fixtureDir, 'few.mask.png')]);
  await waitForCards(page, '#converted', 1);
  const expectedFile = path.join(nativeDir, 'dropped-few.rle');
  tool('encode', '--force', path.join(fixtureDir, 'few.png'), ...toolFlags({ type: 9 }), '-o', expectedFile);
  const got = await clickAndDownload(page, `${cardSelector('#converted', 'few.rle')} button[data-action="rle"]`,
                                     downloadDir, 'few.rle');
  assert.deepEqual(got, await readFile(expectedFile));
  assert.deepEqual(errors, []);
  await page.close();
});
