// Makes the npm package "vantrel": vantrel.mjs with the WebAssembly build
// beside it (vantrel-core.mjs, the wasm inside), its TypeScript declarations
// and README from web/package/, and the CMake project's version.
//   node web/tools/pack.mjs CORE.mjs OUT_DIR     prints the tarball's path
import { execFileSync } from 'node:child_process';
import { copyFile, mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const webDir = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const repoDir = path.dirname(webDir);

export async function projectVersion() {
  const cmake = await readFile(path.join(repoDir, 'CMakeLists.txt'), 'utf8');
  const found = /project\(vantrel\s+VERSION\s+([0-9.]+)/.exec(cmake);
  if (!found) throw new Error('CMakeLists.txt names no project version');
  return found[1];
}

export async function packModule(core, outDir) {
  const stage = path.join(path.dirname(path.resolve(core)), 'npm-package');
  await rm(stage, { recursive: true, force: true });
  await mkdir(stage, { recursive: true });
  const manifest = JSON.parse(await readFile(path.join(webDir, 'package/package.json'), 'utf8'));
  manifest.version = await projectVersion();
  await Promise.all([
    writeFile(path.join(stage, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`),
    copyFile(core, path.join(stage, 'vantrel-core.mjs')),
    copyFile(path.join(webDir, 'src/vantrel.mjs'), path.join(stage, 'vantrel.mjs')),
    copyFile(path.join(webDir, 'package/vantrel.d.ts'), path.join(stage, 'vantrel.d.ts')),
    copyFile(path.join(webDir, 'package/README.md'), path.join(stage, 'README.md')),
  ]);
  await mkdir(outDir, { recursive: true });
  const packed = JSON.parse(execFileSync('npm', ['pack', '--json', '--pack-destination', path.resolve(outDir)],
                                         { cwd: stage, encoding: 'utf8' }));
  return path.resolve(outDir, packed[0].filename);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [core, outDir] = process.argv.slice(2);
  if (!core || !outDir) throw new Error('usage: pack.mjs CORE.mjs OUT_DIR');
  console.log(await packModule(core, outDir));
}
