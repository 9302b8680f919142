// What the browser tests share: the built site served on 127.0.0.1, Debian's
// chromium driven by puppeteer-core, the native tool, and pixel comparison.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readdir, readFile, rm, stat } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { decode as decodePng } from 'fast-png';
import { serveSite } from '../tools/build.mjs';

export const webDir = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
export const repoDir = path.dirname(webDir);
export const siteDir = path.resolve(process.env.VANTREL_WEB_SITE ?? path.join(repoDir, 'build-wasm/web-dist'));
export const toolPath = path.resolve(process.env.VANTREL_TOOL ?? path.join(repoDir, 'build/cli/vantrel'));
// Screenshots and downloads stay here for a person to look at.
export const artifactDir = path.resolve(process.env.VANTREL_WEB_ARTIFACTS ??
                                        path.join(repoDir, 'build-wasm/web-test'));

export function tool(...args) {
  return execFileSync(toolPath, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The tool's failure message for a file: its error line without
// "vantrel: " and the path (of the input or an output) that it names.
export function toolError(file, ...args) {
  try {
    tool(...args, file);
  } catch (error) {
    const line = error.stderr.split('\n').find((l) => l.startsWith('vantrel: '));
    const named = line && [file, ...args].map((p) => `vantrel: ${p}: `).find((p) => line.startsWith(p));
    if (named) return line.slice(named.length);
    throw new Error(`unexpected tool output: ${error.stderr}`);
  }
  throw new Error(`the tool accepted ${file}`);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (existsSync(candidate)) return candidate;
    }
  }
  throw new Error('chromium not found on PATH (install it with scripts/install-deps, or set CHROMIUM)');
}

// Chromium and a server of the built site (or of another folder).
export async function startBrowser(servedDir = siteDir) {
  const userDataDir = await mkdtemp(path.join(os.tmpdir(), 'vantrel-chromium-'));
  const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', `--user-data-dir=${userDataDir}`];
  // Chromium refuses to start as root with its sandbox; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findChromium(), headless: true, args });
  const server = await serveSite(servedDir, 0);
  return {
    browser,
    url: server.url,
    async close() {
      await browser.close();
      await server.stop();
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
}

// A page of the app, ready, whose downloads land in a fresh folder.
export async function openApp(session, name) {
  const page = await session.browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  page.on('console', (message) => {
    if (message.type() === 'error') errors.push(new Error(message.text()));
  });
  await page.setViewport({ width: 1280, height: 900 });
  const downloadDir = path.join(artifactDir, 'downloads', name);
  await rm(downloadDir, { recursive: true, force: true });
  await mkdir(downloadDir, { recursive: true });
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloadDir });
  await page.goto(session.url);
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30_000 });
  return { page, errors, downloadDir };
}

// Waits until the file appears, complete, in the download folder.
export async function downloaded(dir, name, timeout = 15_000) {
  const file = path.join(dir, name);
  const deadline = Date.now() + timeout;
  while (Date.now() < deadline) {
    const names = await readdir(dir);
    if (names.includes(name) && !names.some((n) => n.endsWith('.crdownload'))) {
      if ((await stat(file)).size > 0) return readFile(file);
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`no download ${name} in ${dir}`);
}

// 8-bit RGBA pixels of a PNG as the tool writes them (or a grey plane).
export async function pngPixels(file) {
  const png = decodePng(await readFile(file));
  return { width: png.width, height: png.height, channels: png.channels, data: png.data, text: png.text };
}

// A canvas stores premultiplied colours, so what it gives back for a
// translucent pixel may differ from the exact colour by the rounding of
// premultiplying at that opacity; opaque pixels come back exactly, and of
// fully transparent ones only the opacity counts.
export function canvasMismatches(shown, exact) {
  const bad = [];
  for (let i = 0; i < exact.length; i += 4) {
    const alpha = exact[i + 3];
    if (shown[i + 3] !== alpha) {
      bad.push(i / 4);
      continue;
    }
    if (alpha === 0) continue;
    const slack = alpha === 255 ? 0 : Math.ceil(255 / alpha);
    for (let c = 0; c < 3; ++c) {
      if (Math.abs(shown[i + c] - exact[i + c]) > slack) {
        bad.push(i / 4);
        break;
      }
    }
  }
  return bad;
}
