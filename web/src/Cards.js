// The gallery's cards: a sprite on a checkerboard with its team-colour mask
// beside it, its name, size, store type and description, or its error.

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

export function formatBytes(size) {
  if (size < 1024) return `${size} bytes`;
  if (size < 1024 * 1024) return `${(size / 1024).toFixed(1)} KiB`;
  return `${(size / 1024 / 1024).toFixed(1)} MiB`;
}

// A canvas holding the pixels as they are; CSS scales it by the zoom. It is
// an image to screen readers, named by label.
function planeCanvas(width, height, className, label) {
  const canvas = element('canvas', className);
  canvas.setAttribute('role', 'img');
  canvas.setAttribute('aria-label', label);
  canvas.width = width;
  canvas.height = height;
  canvas.style.setProperty('--w', width);
  canvas.style.setProperty('--h', height);
  return canvas;
}

export function drawRgba(canvas, rgba) {
  if (!canvas.width || !canvas.height) return;
  canvas.getContext('2d').putImageData(new ImageData(rgba, canvas.width, canvas.height), 0, 0);
}

// The mask drawn as opaque grey levels: black where it is 0, white at 255.
function drawMask(canvas, mask) {
  const grey = new Uint8ClampedArray(mask.length * 4);
  for (let i = 0; i < mask.length; ++i) grey.set([mask[i], mask[i], mask[i], 255], i * 4);
  drawRgba(canvas, grey);
}

// A plane in its frame; captioned only beside another plane, where the
// caption tells them apart.
function figure(canvas, caption, className) {
  const box = element('figure');
  const frame = element('div', className);
  frame.append(canvas);
  box.append(frame);
  if (caption) box.append(element('figcaption', '', caption));
  return box;
}

function actionButton(label, action) {
  const button = element('button', '', label);
  button.type = 'button';
  button.dataset.action = action;
  return button;
}

function baseCard(item, title) {
  const card = element('article', 'card');
  card.dataset.id = item.id;
  card.dataset.name = title;
  const name = element('h2', '', title.split('/').pop());
  name.title = title;
  return [card, name];
}

export function errorCard(item, title = item.name) {
  const [card, name] = baseCard(item, title);
  card.classList.add('failed');
  card.dataset.state = 'error';
  const size = item.size !== undefined ? formatBytes(item.size) : '';
  const error = element('p', 'error', item.error.message);
  error.dataset.kind = item.error.kind;
  card.append(name);
  if (size) card.append(element('p', 'meta', size));
  card.append(error);
  return card;
}

// A warning on a card: what the conversion lost that the user may not have meant.
export function warningLine(text) {
  return element('p', 'warning', text);
}

// Whether some pixel has a team-colour value: an empty mask (every 16-bit
// palette, many 32-bit ones) is not worth showing, as the tool does not
// write it either.
export function hasTeamColour(item) {
  return Boolean(item.mask?.some((value) => value !== 0));
}

// A decoded sprite: the image (and mask) canvases, facts and downloads.
export function spriteCard(item, { title = item.name, meta, actions }) {
  const [card, name] = baseCard(item, title);
  card.dataset.state = 'ok';
  const planes = element('div', 'planes');
  const shortName = title.split('/').pop();
  const image = planeCanvas(item.width, item.height, 'sprite-image', `${shortName}: image`);
  drawRgba(image, item.rgba);
  const masked = hasTeamColour(item);
  planes.append(figure(image, masked ? 'image' : '', 'checker'));
  // The card's height before it is first drawn (see .card in style.css).
  card.style.setProperty('--h', item.height);
  if (masked) {
    const mask = planeCanvas(item.width, item.height, 'sprite-mask', `${shortName}: team-colour mask`);
    drawMask(mask, item.mask);
    planes.append(figure(mask, 'team-colour mask', 'checker mask-plane'));
    card.dataset.hasMask = 'true';
  }
  const buttons = element('div', 'actions');
  buttons.append(...actions.map(([label, action]) => actionButton(label, action)));
  card.append(planes, name, element('p', 'meta', meta), element('p', 'description', item.description),
              buttons);
  return card;
}
