// The files a drop or a file input hands over, with folders walked, as
// [{file, path}] where path is the file's place below what was dropped.

function readEntries(reader) {
  return new Promise((resolve, reject) => reader.readEntries(resolve, reject));
}

function fileOf(entry) {
  return new Promise((resolve, reject) => entry.file(resolve, reject));
}

// A directory reader hands out its entries in chunks until it returns none.
async function walk(entry, keep, out) {
  if (entry.isFile) {
    if (keep(entry.name)) out.push({ file: await fileOf(entry), path: entry.fullPath.replace(/^\//, '') });
    return;
  }
  const reader = entry.createReader();
  for (let chunk = await readEntries(reader); chunk.length; chunk = await readEntries(reader)) {
    for (const child of chunk) await walk(child, keep, out);
  }
}

const byPath = (a, b) => a.path.localeCompare(b.path, undefined, { numeric: true });

// Files dropped one by one are all kept (a wrong one shows its error);
// inside dropped folders only those whose names keep() accepts.
export async function droppedFiles(dataTransfer, keep) {
  const entries = [...dataTransfer.items]
    .filter((item) => item.kind === 'file')
    .map((item) => item.webkitGetAsEntry?.())
    .filter(Boolean);
  if (!entries.length) return [...dataTransfer.files].map((file) => ({ file, path: file.name }));
  const out = [];
  for (const entry of entries) {
    if (entry.isFile) out.push({ file: await fileOf(entry), path: entry.name });
    else await walk(entry, keep, out);
  }
  return out.sort(byPath);
}

// The files of an <input type="file">; a folder picker gives relative paths.
export function pickedFiles(input, keep) {
  const folder = input.hasAttribute('webkitdirectory');
  return [...input.files]
    .map((file) => ({ file, path: file.webkitRelativePath || file.name }))
    .filter(({ path }) => !folder || keep(path))
    .sort(byPath);
}
