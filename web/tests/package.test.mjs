// The npm package as a web developer meets it: packed by web/tools/pack.mjs,
// installed from its tarball into a scratch project, imported under Node.js,
// type-checked against its declarations by TypeScript, and bundled by esbuild
// into a page's Worker that chromium runs.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { after, before, test } from 'node:test';
import { copyFile, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import * as esbuild from 'esbuild';
import { packModule, projectVersion } from '../tools/pack.mjs';
import { artifactDir, repoDir, startBrowser, tool, webDir } from './support.mjs';

const core = path.resolve(process.env.VANTREL_WEB_CORE ?? path.join(repoDir, 'build-wasm/web/vantrel-core.mjs'));
const scratch = path.join(artifactDir, 'npm-scratch');
const gem = path.join(repoDir, 'examples/gem.rle');

const write = (name, text) => writeFile(path.join(scratch, name), text);
const node = (...args) => JSON.parse(execFileSync(process.execPath, args, { cwd: scratch, encoding: 'utf8' }));

let tarball;
before(async () => {
  tarball = await packModule(core, path.join(repoDir, 'build-pkg'));
  await rm(scratch, { recursive: true, force: true });
  await mkdir(scratch, { recursive: true });
  await write('package.json', JSON.stringify({ name: 'scratch', private: true, type: 'module' }));
  execFileSync('npm', ['install', '--offline', '--no-audit', '--no-fund', '--loglevel=error', tarball],
               { cwd: scratch, stdio: ['ignore', 'ignore', 'inherit'] });
});

test('the installed package imports under Node.js and decodes, probes and encodes as the tool reads', async () => {
  await write('check.mjs', `
    import { readFileSync } from 'node:fs';
    import { decode, decodeInPlace, encode, probe, version, VantrelError } from 'vantrel';
    import manifest from 'vantrel/package.json' with { type: 'json' };
    const bytes = readFileSync(process.argv[2]);
    const sprite = decode(bytes);
    const again = decode(encode(sprite.rgba, sprite.width, sprite.height, { storeType: 9, mask: sprite.mask }));
    let failure;
    try { decode(bytes.subarray(0, 40), { name: 'cut.rle' }); } catch (error) { failure = error; }
    console.log(JSON.stringify({
      version, packageVersion: manifest.version, width: sprite.width, height: sprite.height,
      storeType: probe(bytes).storeType, inPlaceWidth: decodeInPlace(bytes).width,
      sameAfterEncoding: again.rgba.every((value, i) => value === sprite.rgba[i]),
      failure: failure instanceof VantrelError && [failure.kind, failure.fileName],
    }));`);
  const seen = node('check.mjs', gem);
  const info = JSON.parse(tool('info', '--json', gem));
  const version = await projectVersion();
  assert.deepEqual(seen, {
    version, packageVersion: version, width: info.width, height: info.height, storeType: info.store_type,
    inPlaceWidth: info.width, sameAfterEncoding: true, failure: ['truncated', 'cut.rle'],
  });
});

test('TypeScript checks a program against the declarations the package brings', async () => {
  await write('check.ts', `
    import { decode, decodeInPlace, encode, encodeDetailed, probe, SharedPalette, version, VantrelError } from 'vantrel';
    import type { Encoded, Header, Sprite, VantrelErrorKind } from 'vantrel';
    const bytes = new Uint8Array(0);
    const sprite: Sprite = decode(bytes, { name: 'x.rle', maxPixels: 1 << 20 });
    const frame: Sprite = decodeInPlace(bytes.buffer);
    const header: Header = probe(bytes, { name: 'x.rle' });
    const file: Uint8Array = encode(sprite.rgba, sprite.width, sprite.height,
                                    { storeType: 9, quantize: 'auto', dither: true, mask: sprite.mask });
    const detailed: Encoded = encodeDetailed(sprite.rgba, sprite.width, sprite.height, { storeType: 3 });
    const lost: boolean = detailed.losses.includes('partial-opacity') && detailed.palette === null;
    const said: string[] = detailed.warnings;
    const shared = new SharedPalette(32);
    shared.add(sprite.rgba, sprite.width, sprite.height, { mask: sprite.mask });
    shared.build();
    const framed: Uint8Array = encode(sprite.rgba, sprite.width, sprite.height, { storeType: 9, sharedPalette: shared });
    shared.free();
    const kind: VantrelErrorKind = new VantrelError('truncated', 'Unexpected end of file.', 'x.rle').kind;
    // @ts-expect-error: no store type 2
    encode(sprite.rgba, 1, 1, { storeType: 2 });
    export const seen: string = version + kind + header.hasMask + frame.width + file.length + lost + said.length +
                                framed.length + shared.built;
  `);
  await write('tsconfig.json', JSON.stringify({
    compilerOptions: { strict: true, noEmit: true, module: 'node16', moduleResolution: 'node16',
                       target: 'es2022', types: [] },
    files: ['check.ts'],
  }));
  execFileSync(process.execPath, [path.join(webDir, 'node_modules/typescript/bin/tsc'), '-p', scratch],
               { cwd: scratch, encoding: 'utf8' });
});

let session;
after(async () => session?.close());

test('a page\'s Worker bundled with the package decodes in chromium as Node.js does', async () => {
  const site = path.join(scratch, 'site');
  await mkdir(site, { recursive: true });
  await write('worker.js', `
    import { decode, version } from 'vantrel';
    self.onmessage = ({ data }) => {
      const sprite = decode(new Uint8Array(data), { name: 'gem.rle' });
      self.postMessage({ version, width: sprite.width, height: sprite.height, rgba: Array.from(sprite.rgba) });
    };
    // Messages that arrive while the module (and its WebAssembly) loads are not
    // seen by onmessage, so the page waits for this.
    self.postMessage('ready');`);
  await esbuild.build({ entryPoints: [path.join(scratch, 'worker.js')], outdir: site, bundle: true,
                        format: 'esm', target: 'es2022', logLevel: 'warning' });
  await writeFile(path.join(site, 'index.html'), `<!doctype html><title>worker</title><script type="module">
    const worker = new Worker('./worker.js', { type: 'module' });
    const bytes = await (await fetch('./gem.rle')).arrayBuffer();
    worker.onmessage = ({ data }) => {
      if (data === 'ready') worker.postMessage(bytes);
      else window.decoded = data;
    };
    worker.onerror = (event) => { window.decoded = { error: event.message }; };
  </script>`);
  await copyFile(gem, path.join(site, 'gem.rle'));
  session = await startBrowser(site);
  const page = await session.browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('console', (message) => message.type() === 'error' && errors.push(message.text()));
  await page.goto(session.url);
  await page.waitForFunction(() => window.decoded, { timeout: 30000 }).catch((error) => {
    throw new Error(`${error.message}: ${errors.join('; ')}`);
  });
  const decoded = await page.evaluate(() => window.decoded);
  await write('decode.mjs', `
    import { readFileSync } from 'node:fs';
    import { decode, version } from 'vantrel';
    const sprite = decode(readFileSync(process.argv[2]));
    console.log(JSON.stringify({ version, width: sprite.width, height: sprite.height, rgba: Array.from(sprite.rgba) }));`);
  assert.deepEqual(decoded, node('decode.mjs', gem));
  assert.equal(decoded.version, await projectVersion());
  await page.close();
});
