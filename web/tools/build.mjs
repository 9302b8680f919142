// Puts the web app together in one folder and, with --serve, serves it:
//   node web/tools/build.mjs CORE.mjs OUT_DIR [--serve [PORT]]
// CORE.mjs is the emscripten build of the library (the vantrel_web target).
// The page's scripts are bundled with their npm packages by esbuild; the
// wasm module and vantrel.mjs stay files of their own, which the page, the
// worker and Node.js programs all import.
import { copyFile, mkdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import * as esbuild from 'esbuild';

const webDir = path.dirname(path.dirname(fileURLToPath(import.meta.url)));

function parseArguments(argv) {
  const [core, outDir, ...rest] = argv;
  if (!core || !outDir) throw new Error('usage: build.mjs CORE.mjs OUT_DIR [--serve [PORT]]');
  const serveAt = rest.indexOf('--serve');
  const port = serveAt >= 0 && rest[serveAt + 1] ? Number(rest[serveAt + 1]) : undefined;
  return { core, outDir: path.resolve(outDir), serve: serveAt >= 0, port };
}

const bundleOptions = (outDir) => ({
  entryPoints: ['src/app.js', 'src/worker.js'].map((file) => path.join(webDir, file)),
  outdir: outDir,
  bundle: true,
  format: 'esm',
  target: 'es2022',
  external: ['./vantrel.mjs'],
  sourcemap: true,
  logLevel: 'warning',
});

export async function buildSite(core, outDir) {
  await rm(outDir, { recursive: true, force: true });
  await mkdir(outDir, { recursive: true });
  await esbuild.build(bundleOptions(outDir));
  await Promise.all([
    copyFile(core, path.join(outDir, 'vantrel-core.mjs')),
    copyFile(path.join(webDir, 'src/vantrel.mjs'), path.join(outDir, 'vantrel.mjs')),
    copyFile(path.join(webDir, 'index.html'), path.join(outDir, 'index.html')),
    copyFile(path.join(webDir, 'style.css'), path.join(outDir, 'style.css')),
  ]);
}

// Serves the folder on 127.0.0.1 only; returns the address.
export async function serveSite(outDir, port) {
  const context = await esbuild.context({});
  const { port: bound } = await context.serve({ servedir: outDir, host: '127.0.0.1', port });
  return { url: `http://127.0.0.1:${bound}/`, stop: () => context.dispose() };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const { core, outDir, serve, port } = parseArguments(process.argv.slice(2));
  await buildSite(core, outDir);
  console.log(`web app built in ${outDir}`);
  if (serve) {
    const { url } = await serveSite(outDir, port);
    console.log(`Serving the web app at ${url} (Ctrl-C stops it)`);
  }
}
