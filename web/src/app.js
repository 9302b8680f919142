// The page: opens RLE files into a gallery and converts PNGs to RLE. All
// decoding and encoding happens in the worker; this thread only draws.
import { droppedFiles, pickedFiles } from './DroppedFiles.js';
import { drawRgba, errorCard, formatBytes, hasTeamColour, spriteCard, warningLine } from './Cards.js';
import { parseHexColor } from './TeamColor.js';
import { WorkerClient } from './WorkerClient.js';

const $ = (selector) => document.querySelector(selector);
const client = new WorkerClient(new URL('./worker.js', import.meta.url));

const isRle = (path) => /\.rle$/i.test(path);
const isPng = (path) => /\.png$/i.test(path);

// Each tab has its own status line ('12 files open', '3 converted, 1
// failed'), shown while it is selected; a job that ends on the other tab
// leaves its line there.
const statuses = {};

function showStatus() {
  const { text, bad } = statuses[activeTab()];
  $('#status').textContent = text;
  $('#status').classList.toggle('bad', bad);
}

function setStatus(text, bad = false, tab = activeTab()) {
  statuses[tab] = { text, bad };
  if (tab === activeTab()) showStatus();
}

// One bar per tab; jobs queue behind each other in the worker anyway. While
// it shows, the tab's status line says what runs, never "Ready".
function progressBar(selector, tab, running) {
  const box = $(selector);
  const bar = box.querySelector('progress');
  const label = box.querySelector('span');
  return {
    show(done, total, verb) {
      box.hidden = false;
      bar.max = Math.max(total, 1);
      bar.value = done;
      label.textContent = `${verb} ${done} of ${total}`;
      setStatus(`${running} ${done} of ${total}…`, false, tab);
    },
    hide() {
      box.hidden = true;
    },
  };
}

function download(name, bytes, type) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60_000);
}

async function run(job) {
  try {
    await job();
  } catch (error) {
    setStatus(error.message, true);
  }
}

// Cards out of sight are not drawn (style.css) and hold the place of the
// sprite at the zoom plus the rest of a card, which this measures once on a
// card that is drawn, with a mask and without, for each gallery; again when
// the window's width changes how text wraps. New cards are laid out for good
// only in the frame after the one they first appear in, hence two frames.
function measureCards(gallery) {
  const nextFrame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  nextFrame().then(nextFrame).then(() => {
    for (const [property, which] of [['--card-text', ':not([data-has-mask])'], ['--card-text-masked', '[data-has-mask]']]) {
      if (gallery.style.getPropertyValue(property)) continue;
      const card = [...gallery.querySelectorAll(`.card[data-state="ok"]${which}`)]
        .find((c) => c.checkVisibility({ contentVisibilityAuto: true }));
      if (!card) continue;
      // The place held is the content box's (padding and border come on
      // top), measured to the end of the last line: a card stretched to its
      // row's height is taller than its content.
      const style = getComputedStyle(card);
      const start = card.getBoundingClientRect().top + parseFloat(style.borderTopWidth) + parseFloat(style.paddingTop);
      const last = card.lastElementChild;
      const end = last.getBoundingClientRect().bottom + parseFloat(getComputedStyle(last).marginBottom);
      const sprite = card.querySelector('canvas.sprite-image').getBoundingClientRect().height;
      gallery.style.setProperty(property, `${end - start - sprite}px`);
    }
  });
}

let measuredWidth = window.innerWidth;
window.addEventListener('resize', () => {
  if (window.innerWidth === measuredWidth) return;
  measuredWidth = window.innerWidth;
  for (const gallery of document.querySelectorAll('.gallery')) {
    gallery.style.removeProperty('--card-text');
    gallery.style.removeProperty('--card-text-masked');
    measureCards(gallery);
  }
});

// --- Viewing ---------------------------------------------------------------

const gallery = $('#gallery');
const viewProgress = progressBar('#view-progress', 'view', 'Opening');
const maskedIds = [];

function teamColor() {
  return $('#team-on').checked ? parseHexColor($('#team-color').value) : null;
}

function showSprites(items) {
  const cards = document.createDocumentFragment();
  for (const item of items) {
    if (item.error) {
      cards.append(errorCard(item));
      continue;
    }
    const teamColoured = hasTeamColour(item);
    const actions = [['Download PNG', 'png']];
    if (teamColoured) actions.push(['Download mask PNG', 'mask-png']);
    cards.append(spriteCard(item, {
      meta: `${item.width}×${item.height} · type ${item.storeType} · ${formatBytes(item.size)}`,
      actions,
    }));
    if (teamColoured) maskedIds.push(item.id);
  }
  gallery.append(cards);
  measureCards(gallery);
}

// As Convert's zip, the View tab's waits until no folder is still opening.
let openingsRunning = 0;
function showPngZipButton() {
  $('#download-pngs').disabled = openingsRunning > 0 || !gallery.querySelector('.card[data-state="ok"]');
}

// Clear stops the jobs of its tab: the worker opens no more of their files,
// and what it sent before it heard of the Clear is dropped here, so the
// cleared gallery does not fill up again.
const clears = { view: 0, convert: 0 };

function clearedSince(tab) {
  const count = clears[tab];
  return () => clears[tab] !== count;
}

function dropStale(items) {
  run(() => client.call('forget', { ids: items.map(({ id }) => id) }));
}

async function openSprites(files) {
  // A folder without sprites (or a drop of something else) says so.
  if (!files.length) return setStatus('No .rle files to open.', true, 'view');
  const cleared = clearedSince('view');
  $('#view-hint').hidden = true;
  viewProgress.show(0, files.length, 'Opened');
  const firstNew = maskedIds.length;
  ++openingsRunning;
  showPngZipButton();
  let result;
  try {
    result = await client.call('open', { files }, ({ items, done }) => {
      if (cleared()) return dropStale(items);
      showSprites(items);
      viewProgress.show(done, files.length, 'Opened');
    });
  } finally {
    --openingsRunning;
    showPngZipButton();
  }
  if (cleared()) return result;
  viewProgress.hide();
  setStatus(`${gallery.children.length} files open`, false, 'view');
  if (teamColor()) await tintSprites(maskedIds.slice(firstNew));
  return result;
}

function canvasOf(id) {
  return gallery.querySelector(`.card[data-id="${id}"] canvas.sprite-image`);
}

// Only the latest colour counts: a change while a tint runs waits for it.
let tinting = null;
let tintAgain = false;
async function tintSprites(ids = maskedIds) {
  if (tinting) {
    tintAgain = true;
    return tinting;
  }
  tinting = client.call('tint', { ids, color: teamColor() }, ({ items }) => {
    for (const { id, rgba } of items) {
      const canvas = canvasOf(id);
      if (canvas) drawRgba(canvas, rgba);
    }
  });
  try {
    await tinting;
  } finally {
    tinting = null;
  }
  gallery.dataset.tint = teamColor() ? $('#team-color').value : '';
  if (tintAgain) {
    tintAgain = false;
    await tintSprites();
  }
}

gallery.addEventListener('click', (event) => {
  const button = event.target.closest('button[data-action]');
  if (!button) return;
  const id = Number(button.closest('.card').dataset.id);
  const plane = button.dataset.action === 'mask-png' ? 'mask' : 'image';
  run(async () => {
    const { name, bytes } = await client.call('png', { id, plane });
    download(name, bytes, 'image/png');
  });
});

$('#open-files').addEventListener('change', (event) =>
  run(() => openSprites(pickedFiles(event.target, isRle)).finally(() => { event.target.value = ''; })));
$('#open-folder').addEventListener('change', (event) =>
  run(() => openSprites(pickedFiles(event.target, isRle)).finally(() => { event.target.value = ''; })));
$('#download-pngs').addEventListener('click', () => run(async () => {
  const ids = [...gallery.querySelectorAll('.card[data-state="ok"]')].map((card) => Number(card.dataset.id));
  const { name, bytes } = await client.call('pngZip', { ids });
  download(name, bytes, 'application/zip');
}));
$('#zoom').addEventListener('input', () => {
  document.documentElement.style.setProperty('--zoom', $('#zoom').value);
  $('#zoom-value').textContent = `${$('#zoom').value}×`;
});
$('#team-on').addEventListener('change', () => run(() => tintSprites()));
$('#team-color').addEventListener('input', () => {
  if ($('#team-on').checked) run(() => tintSprites());
});
$('#clear-view').addEventListener('click', () => run(async () => {
  const ids = [...gallery.children].map((card) => Number(card.dataset.id));
  ++clears.view;
  gallery.replaceChildren();
  maskedIds.length = 0;
  viewProgress.hide();
  $('#view-hint').hidden = false;
  showPngZipButton();
  await client.call('forget', { ids, stop: 'open' });
  setStatus('Ready', false, 'view');
}));

// --- Converting ------------------------------------------------------------

const converted = $('#converted');
const convertProgress = progressBar('#convert-progress', 'convert', 'Converting');

function convertOptions() {
  return {
    storeType: Number($('#store-type').value),
    quantize: { exact: false, always: true, auto: 'auto' }[$('#quantize').value],
    quantizer: $('#quantizer').value,
    dither: $('#dither').checked,
    paletteDepth: Number($('#palette-depth').value),
    useMasks: $('#use-masks').checked,
  };
}

// The library's store types, from the worker once it has started. Only those
// with a palette have anything to quantize or a palette depth; for the
// others those options do nothing (the tool warns so), and the card must not
// claim them.
let storeTypes = [];
const hasPalette = (storeType) => storeTypes.some((type) => type.id === storeType && type.paletted);

// The store-type menu, one choice a type of the table, the current one kept.
function showStoreTypes() {
  const select = $('#store-type');
  const chosen = select.value;
  select.replaceChildren(...storeTypes.map((type) => {
    const option = document.createElement('option');
    option.value = String(type.id);
    option.textContent = `${type.id}: ${type.summary}`;
    return option;
  }));
  select.value = chosen;
  showPaletteOptions();
}

function describeOptions(options) {
  const palette = hasPalette(options.storeType);
  const flags = [palette && options.quantize === true && `quantized (${options.quantizer})`,
                 palette && options.quantize === 'auto' && `quantized (${options.quantizer}) where needed`,
                 options.dither && 'dithered',
                 palette && options.paletteDepth === 16 && '16-bit palette'].filter(Boolean);
  return flags.length ? ` (${flags.join(', ')})` : '';
}

// The sentence the library gave for one of a converted file's losses (the
// tool warns with the same), or null when the file did not lose it.
function warningFor(item, loss) {
  const i = item.losses.indexOf(loss);
  return i < 0 ? null : item.warnings[i];
}

// Where the file's team colour came from; or, when its store type or
// palette depth keeps none, that the mask was not stored (if it marked any
// pixel that shows).
function maskNote(item, options) {
  if (!item.maskPath) return '';
  const lost = warningFor(item, 'mask') ?? warningFor(item, 'mask-by-depth');
  if (lost) return ` · ${lost}`;
  const kept = storeTypes.some((type) => type.id === options.storeType && type.maskKept) &&
               options.paletteDepth === 32;
  return kept ? ` · mask from ${item.maskPath}` : '';
}

// What else the store type dropped (maskNote tells of the mask).
function lossWarnings(item) {
  return ['colours', 'partial-opacity'].map((loss) => warningFor(item, loss)).filter(Boolean);
}

// The way out of a failure, in the page's words (the tool says the same in its own).
const failureHints = {
  'too-many-colors': 'More than 256 colours, too many for the exact palette of Palette: exact only; ' +
                     'with "exact where the colours fit, else quantize" (the default) they are quantized.',
};

function showConverted(items, options) {
  const cards = document.createDocumentFragment();
  for (const item of items) {
    if (item.error) {
      const card = errorCard(item, item.source);
      const hint = failureHints[item.error.kind];
      if (hint) card.append(warningLine(hint));
      cards.append(card);
      continue;
    }
    const card = spriteCard({ ...item.preview, id: item.id }, {
      title: item.name,
      meta: `${item.preview.width}×${item.preview.height} · type ${item.preview.storeType}` +
            `${describeOptions(options)} · ${formatBytes(item.size)}`,
      actions: [['Download .rle', 'rle']],
    });
    card.querySelector('.description').textContent += maskNote(item, options);
    card.querySelector('.description').after(...lossWarnings(item).map(warningLine));
    cards.append(card);
  }
  converted.append(cards);
  measureCards(converted);
  showZipButton();
}

// The zip holds every converted file, so it waits until no conversion runs:
// a zip taken halfway would silently lack the rest of a folder.
let conversionsRunning = 0;
function showZipButton() {
  $('#download-zip').disabled = conversionsRunning > 0 || !converted.querySelector('.card[data-state="ok"]');
}

// Every file shown, converted again with the options now chosen: their cards,
// failures included, are replaced, and what still ran with the old options
// stops.
async function convertAgain() {
  const ids = [...converted.children].map((card) => Number(card.dataset.id));
  ++clears.convert;
  const cleared = clearedSince('convert');
  converted.replaceChildren();
  await client.call('forget', { ids, stop: 'convert' });
  // Several options changed at once: only the last change converts.
  if (!cleared()) await convertPngs(convertedFiles, { again: true });
}

// The files behind the cards, in the order they came, converted again when an
// option changes.
let convertedFiles = [];

async function convertPngs(files, { again = false } = {}) {
  if (!files.length) return setStatus('No PNG files to convert.', true, 'convert');
  if (!again) convertedFiles.push(...files);
  const options = convertOptions();
  const cleared = clearedSince('convert');
  convertProgress.show(0, files.length, 'Converted');
  ++conversionsRunning;
  showZipButton();
  const result = await client.call('convert', { files, options }, ({ items, done, total }) => {
    if (cleared()) return dropStale(items);
    showConverted(items, options);
    convertProgress.show(done, total, 'Converted');
  }).finally(() => {
    --conversionsRunning;
    showZipButton();
  });
  if (cleared()) return result;
  convertProgress.hide();
  if (!result.total) return setStatus('Nothing to convert: files named *.mask.png are masks.', true, 'convert');
  const failed = converted.querySelectorAll('.card[data-state="error"]').length;
  setStatus(`${converted.children.length - failed} converted, ${failed} failed`, false, 'convert');
  return result;
}

converted.addEventListener('click', (event) => {
  const button = event.target.closest('button[data-action="rle"]');
  if (!button) return;
  const id = Number(button.closest('.card').dataset.id);
  run(async () => {
    const { name, bytes } = await client.call('rle', { id });
    download(name, bytes, 'image/x-vantrel-rle');
  });
});

// The palette options are greyed out for a store type without a palette.
function showPaletteOptions() {
  const palette = hasPalette(Number($('#store-type').value));
  for (const id of ['#quantize', '#quantizer', '#palette-depth']) $(id).disabled = !palette;
}
$('#store-type').addEventListener('change', showPaletteOptions);
showPaletteOptions();

$('#convert-files').addEventListener('change', (event) =>
  run(() => convertPngs(pickedFiles(event.target, isPng)).finally(() => { event.target.value = ''; })));
// A changed option applies at once to the files shown.
$('#convert-options').addEventListener('change', (event) => {
  if (event.target.id !== 'convert-files' && convertedFiles.length) run(convertAgain);
});
$('#download-zip').addEventListener('click', () => run(async () => {
  const ids = [...converted.querySelectorAll('.card[data-state="ok"]')].map((card) => Number(card.dataset.id));
  const { name, bytes } = await client.call('zip', { ids });
  download(name, bytes, 'application/zip');
}));
$('#clear-convert').addEventListener('click', () => run(async () => {
  const ids = [...converted.children].map((card) => Number(card.dataset.id));
  ++clears.convert;
  converted.replaceChildren();
  convertedFiles = [];
  convertProgress.hide();
  showZipButton();
  await client.call('forget', { ids, stop: 'convert' });
  setStatus('Ready', false, 'convert');
}));

// --- Tabs and dropping -----------------------------------------------------

const tabs = [...document.querySelectorAll('[role="tab"]')];

// As tabs are used from the keyboard: only the selected tab is in the Tab
// order, and the arrow keys, Home and End select and focus the others.
function showTab(name) {
  for (const tab of tabs) {
    const selected = tab.getAttribute('aria-controls') === name;
    tab.setAttribute('aria-selected', String(selected));
    tab.tabIndex = selected ? 0 : -1;
    $(`#${tab.getAttribute('aria-controls')}`).hidden = !selected;
  }
  if (statuses[name]) showStatus();
}

const tabKeys = {
  ArrowLeft: (i) => (i + tabs.length - 1) % tabs.length,
  ArrowRight: (i) => (i + 1) % tabs.length,
  Home: () => 0,
  End: () => tabs.length - 1,
};

for (const tab of tabs) {
  tab.addEventListener('click', () => showTab(tab.getAttribute('aria-controls')));
  tab.addEventListener('keydown', (event) => {
    const move = tabKeys[event.key];
    if (!move) return;
    event.preventDefault();
    const next = tabs[move(tabs.indexOf(tab))];
    showTab(next.getAttribute('aria-controls'));
    next.focus();
  });
}
showTab('view');

const activeTab = () => ($('#convert').hidden ? 'view' : 'convert');

document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', (event) => {
  if (!event.relatedTarget) document.body.classList.remove('dragging');
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const converting = activeTab() === 'convert';
  run(async () => {
    const files = await droppedFiles(event.dataTransfer, converting ? isPng : isRle);
    await (converting ? convertPngs(files) : openSprites(files));
  });
});

const setBothStatuses = (text, bad) => ['view', 'convert'].forEach((tab) => setStatus(text, bad, tab));
client.ready.then(
  (started) => {
    storeTypes = started.storeTypes;
    showStoreTypes();
    // A tab whose files were dropped before the worker started tells their progress.
    if (!openingsRunning) setStatus('Ready', false, 'view');
    if (!conversionsRunning) setStatus('Ready', false, 'convert');
    document.body.dataset.ready = 'true';
  },
  (error) => setBothStatuses(`The decoder could not start: ${error.message}`, true));
