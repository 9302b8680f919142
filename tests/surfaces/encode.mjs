// The web module under Node.js, for cross_surface.py: the jobs of JOBS.json
// (as the C driver takes them) through encode() and decode().
//   node encode.mjs VANTREL_MJS JOBS.json
import { readFileSync, writeFileSync } from 'node:fs';
import { pathToFileURL } from 'node:url';

const [modulePath, jobsPath] = process.argv.slice(2);
const vantrel = await import(pathToFileURL(modulePath).href);

function readPicture(path) {
  const b = readFileSync(path);
  const u32 = (at) => b.readUInt32LE(at);
  const width = u32(0), height = u32(4), entries = u32(8), count = width * height;
  let at = 12;
  const palette = entries ? b.subarray(at, at + 4 * entries) : null;
  at += 4 * entries;
  const pixels = b.subarray(at, at + (entries ? count : 4 * count));
  at += pixels.length;
  const mask = b[at] === 1 ? b.subarray(at + 1, at + 1 + count) : null;
  return { width, height, palette, pixels, mask };
}

function writePicture(path, { width, height, rgba, mask }) {
  const header = Buffer.alloc(12);
  header.writeUInt32LE(width, 0);
  header.writeUInt32LE(height, 4);
  writeFileSync(path, Buffer.concat([header, Buffer.from(rgba), Buffer.from([mask ? 1 : 0]),
                                     mask ? Buffer.from(mask) : Buffer.alloc(0)]));
}

const kindNames = (kind) => kind.replaceAll('-', '_');
const quantizeOf = { never: false, always: true, auto: 'auto' };

for (const job of JSON.parse(readFileSync(jobsPath, 'utf8'))) {
  try {
    if (job.action === 'encode') {
      const p = readPicture(job.input);
      const options = { storeType: job.store_type, paletteDepth: job.depth, quantize: quantizeOf[job.quantize],
                        quantizer: job.quantizer, dither: job.dither };
      if (p.mask) options.mask = p.mask;
      if (p.palette) options.palette = p.palette;
      const { bytes, warnings } = vantrel.encodeDetailed(p.pixels, p.width, p.height, options);
      writeFileSync(job.output, bytes);
      writeFileSync(`${job.output}.warnings`, warnings.map((w) => `${w}\n`).join(''));
    } else {
      writePicture(job.output, vantrel.decode(readFileSync(job.input)));
    }
  } catch (error) {
    if (!error.kind) throw error;
    writeFileSync(`${job.output}.error`, `${kindNames(error.kind)} ${error.message}`);
  }
}
