// Types of vantrel.mjs: probe, decode and encode RLE sprite files.

/** Anything that holds bytes: a Uint8Array, an ArrayBuffer or another typed array. */
export type Bytes = ArrayBuffer | ArrayBufferView;

/** The failure kinds of the library. */
export type VantrelErrorKind =
  | 'invalid-file' | 'truncated' | 'too-large' | 'limit-exceeded' | 'unsupported'
  | 'invalid-argument' | 'io' | 'out-of-memory' | 'too-many-colors';

/** A file or an argument the library refused. */
export class VantrelError extends Error {
  constructor(kind: VantrelErrorKind, message: string, fileName: string);
  readonly name: 'VantrelError';
  /** Why, e.g. 'truncated'. */
  readonly kind: VantrelErrorKind;
  /** What the caller named the input, or ''. */
  readonly fileName: string;
}

/** The store types: 1 and 9 hold palette indices (9 with 5-bit opacity), 3 and 8 RGB565 colours, 6 and 7 shadows. */
export type StoreType = 1 | 3 | 6 | 7 | 8 | 9;

export interface ReadOptions {
  /** Names the file in a VantrelError's fileName. */
  name?: string;
  /** Files of more pixels fail with 'limit-exceeded' before any pixel memory is taken (absent: the library's default, 178956970; 0: no limit). */
  maxPixels?: number;
  /** Files of more bytes fail with 'limit-exceeded' (0: no limit). */
  maxInputBytes?: number;
}

/** What the header and palette block say. */
export interface Header {
  width: number;
  height: number;
  storeType: number;
  description: string;
  /** 16 or 32 for the paletted store types, else 0. */
  paletteDepth: number;
  colorCount: number;
  /** Decoding gives a team-colour mask plane. */
  hasMask: boolean;
  /** 256 entries of red, green, blue, team colour, or null. */
  palette: Uint8Array | null;
}

/** A decoded sprite. */
export interface Sprite {
  width: number;
  height: number;
  storeType: number;
  description: string;
  /** 4 bytes a pixel (red, green, blue, opacity), rows top first: ready for new ImageData(rgba, width, height). */
  rgba: Uint8ClampedArray;
  /** One team-colour byte a pixel, or null for store types without one. */
  mask: Uint8Array | null;
}

export interface EncodeOptions {
  storeType: StoreType;
  /** true: quantize beyond 256 colours instead of failing; 'auto': exact where the colours fit. */
  quantize?: boolean | 'auto';
  quantizer?: 'quality' | 'octree';
  /** Spread the rounding error to the neighbours. */
  dither?: boolean;
  /** 32 (the default) keeps the team colour. */
  paletteDepth?: 16 | 32;
  /** One team-colour byte a pixel (paletted store types). */
  mask?: Bytes | null;
  /** Up to 256 entries of red, green, blue, opacity: the pixels are then indices, and the order is kept. */
  palette?: Bytes | null;
  /** A built palette for many pictures: quantize false is then taken as true ('auto' still keeps an
   * exact palette where the colours fit); the octree makes its own. */
  sharedPalette?: SharedPalette | null;
}

/** A picture as encode() takes it, for SharedPalette.add(). */
export interface PictureOptions {
  mask?: Bytes | null;
  palette?: Bytes | null;
}

/** One palette for many pictures (frames shown together), made by the quality quantizer: add()
 * every picture, build() once, then encode each with options.sharedPalette. Adding and building
 * again are refused once it is built. Its memory is freed when it is collected, or by free(). */
export class SharedPalette {
  constructor(paletteDepth?: 16 | 32);
  readonly built: boolean;
  add(pixels: Bytes, width: number, height: number, options?: PictureOptions): void;
  build(): void;
  free(): void;
}

/** Reads only the header and palette block. */
export function probe(bytes: Bytes, options?: { name?: string }): Header;
/** Decodes a whole file into one new buffer (rgba at its start, the mask after it). */
export function decode(bytes: Bytes, options?: ReadOptions): Sprite;
/** As decode(), with rgba and mask views of the module's memory, valid until the next decode. */
export function decodeInPlace(bytes: Bytes, options?: ReadOptions): Sprite;
/** Encodes RGBA pixels (or palette indices, with options.palette) as the bytes of an RLE file. */
export function encode(pixels: Bytes, width: number, height: number, options: EncodeOptions): Uint8Array;
/** What encodeDetailed() made: the file, which palette it got (null for a store type
 * without one), what the store type or palette depth dropped of the picture, and for
 * each loss, in the same order, the sentence the tool warns with. */
export interface Encoded {
  bytes: Uint8Array;
  palette: 'exact' | 'kept' | 'quantized' | null;
  losses: Array<'colours' | 'mask' | 'mask-by-depth' | 'partial-opacity'>;
  warnings: string[];
}
/** As encode(), and what was done to make the file. */
export function encodeDetailed(pixels: Bytes, width: number, height: number, options: EncodeOptions): Encoded;
/** The library's version, "MAJOR.MINOR.PATCH". */
export const version: string;
