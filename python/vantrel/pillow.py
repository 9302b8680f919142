"""The RLE sprite format for Pillow: Image.open, Image.save and friends.

Imported by ``import vantrel``. Store type 1 opens as mode P with the file's
own palette, in its order, whenever the palette shows that to be lossless
(below); everything else opens as RGBA. The team-colour plane of the paletted store
types is info["mask"], an L image (None for the other types), the file's
description info["description"] and its store type info["store_type"].

Image.open reads the header and palette block only, whatever the store
type; the pixels are decoded once, on load(). So store type 1 is P only
when the palette itself shows that it is lossless: when an entry has an
identical twin (writers pad short palettes with zero entries). The
transparent pixels then take the first index no visible pixel uses, or, when
they use every one, that spare entry, whose visible pixels take its twin;
with 256 different entries the file opens as RGBA. info["mask"] and, for P,
info["transparency"] are filled in when the pixels are loaded. A file cut
short opens, fails on load() with Pillow's "image file is truncated", and
with ImageFile.LOAD_TRUNCATED_IMAGES keeps the rows it holds. verify()
decodes too, since only decoding checks the rows, and raises OSError for a
broken file. Image.MAX_IMAGE_PIXELS is honoured as by Pillow's own formats: a
warning above it, DecompressionBombError above twice it.

Saving: im.save("x.rle", store_type=9, quantize="auto" | True | False,
quantizer="quality" | "octree", dither=False, palette_depth=32,
mask=L_image). A P image keeps its palette order; without a mask argument the
image's own info["mask"] is used, so an opened sprite saves back with it
(unless a crop, resize or thumbnail changed the image's size: that mask no
longer fits, the image is saved without team colour and a warning says so,
and mask= gives one that does). quantize="auto", the default as for Pillow's
own GIF writer, keeps an exact palette where the colours fit and quantizes
the rest; quantize=False demands the exact palette and raises ValueError
beyond 256 colours, saying so.
"""

import warnings
import weakref

from PIL import Image, ImageFile, ImagePalette

from . import _vantrel

FORMAT = "VANTREL"
_STORE_TYPES = set(_vantrel.STORE_TYPES)


def _accept(prefix):
    # Pillow hands over the first 16 bytes: the magic and the store type's low
    # half. The rest of the header is checked in _open.
    if len(prefix) < 16 or prefix[:2] != b"RL":
        return False
    return int.from_bytes(prefix[14:16], "little") in _STORE_TYPES


def _pixel_limit():
    # Pillow refuses images of more than twice MAX_IMAGE_PIXELS (and warns
    # above it, in Image.open).
    # Pillow's None lifts it: 0 tells the library so (its None would be
    # the library's default).
    limit = Image.MAX_IMAGE_PIXELS
    return 0 if limit is None else 2 * limit


def _twin_entries(palette):
    # (spare, twin): an entry that has an identical twin earlier in the
    # palette (colour and team colour alike), so that it can stand for the
    # transparent pixels while its visible pixels take the twin; None when
    # every entry differs. Writers pad short palettes with zero entries.
    first = {}
    spare = None
    for i in range(256):
        entry = bytes(palette[4 * i : 4 * i + 4])
        if entry in first:
            spare = (i, first[entry])
        else:
            first[entry] = i
    return spare


class _LoadingInfo(dict):
    """im.info until the pixels are loaded: asking for "mask" loads them, as
    the mask comes from the same decoding."""

    def __init__(self, image):
        super().__init__()
        self._image = weakref.ref(image)

    def _load(self, key):
        image = self._image()
        if key == "mask" and image is not None and image.tile:
            image.load()

    def __getitem__(self, key):
        self._load(key)
        return super().__getitem__(key)

    def get(self, key, default=None):
        self._load(key)
        return super().get(key, default)


class VantrelImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "RLE sprite"

    def _open(self):
        head = self.fp.read(_vantrel.PROBE_BYTES)
        try:
            info = _vantrel.probe(head)
        except _vantrel.Error as failure:
            raise SyntaxError(str(failure)) from failure
        if info.width == 0 or info.height == 0:
            # Pillow has no empty images and refuses them after _open, with
            # this message.
            raise SyntaxError("not identified by this driver")
        self._size = (info.width, info.height)
        self.info = _LoadingInfo(self)
        self.info["description"] = info.description
        self.info["store_type"] = info.store_type
        self.info["mask"] = None
        # The mode follows from the header alone: store type 1 is P when one
        # palette entry can stand for transparency without loss (see
        # _twin_entries), everything else RGBA.
        spare = _twin_entries(info.palette) if info.store_type == 1 else None
        mode = "P" if spare is not None else "RGBA"
        if spare is not None:
            self.palette = ImagePalette.raw("RGB", _rgb_of(info.palette))
        self._set_mode(mode)
        # Loading reads no further than a file of this picture can use.
        bound = _vantrel._largest_file_size(info.width, info.height)
        self.tile = [(FORMAT, (0, 0) + self.size, 0, (self, info.has_mask, spare, bound))]

    def verify(self):
        # Only decoding checks the rows. Broken data raises OSError with the
        # library's message.
        if self.fp is None:
            raise RuntimeError("verify must be called directly after open")
        try:
            self.fp.seek(0)
            try:
                bound = _vantrel._largest_file_size(*self.size)
                _vantrel.read(self.fp.read(bound), max_pixels=_pixel_limit())
            except _vantrel.Error as failure:
                raise OSError(str(failure)) from failure
        finally:
            super().verify()

    def load_end(self):
        # Loaded: info is a plain dict again.
        self.info = dict(self.info)

    def _set_mode(self, mode):
        # Pillow 10 keeps the mode in _mode behind a read-only property.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = mode
        else:
            self.mode = mode

    def _take_mask(self, mask):
        self.info["mask"] = Image.frombytes("L", self.size, bytes(mask))


def _decode(data, mode, size, mask):
    # The pixels of size in mode (and the mask into mask, a bytearray, when
    # given). Failures surface as Pillow's own do: OSError for broken data,
    # with the library's error (and its kind) as the cause; a file cut short
    # is Pillow's truncation error, and with ImageFile.LOAD_TRUNCATED_IMAGES
    # gives the rows it holds.
    pixels = bytearray(size[0] * size[1] * (2 if mode == "PA" else 4))
    try:
        _vantrel._decode_into(data, pixels, mask, mode=mode, max_pixels=_pixel_limit())
    except _vantrel.LimitError as failure:
        raise Image.DecompressionBombError(
            f"Image size ({size[0] * size[1]} pixels) exceeds limit of "
            f"{_pixel_limit()} pixels, could be decompression bomb DOS attack."
        ) from failure
    except _vantrel.Error as failure:
        if failure.kind != "truncated":
            raise OSError(str(failure)) from failure
        if not ImageFile.LOAD_TRUNCATED_IMAGES:
            raise OSError("image file is truncated") from failure
    return pixels


def _rgb_of(palette):
    # The file's entries are red, green, blue, team colour.
    return b"".join(palette[i : i + 3] for i in range(0, len(palette), 4))


def _as_p(indexed, size, spare):
    # Index-and-opacity pairs as P indices and the index of the transparent
    # pixels (None without any), with Pillow's own operations: that index is
    # the first one no visible pixel uses, or, when they use every one, the
    # spare entry, whose visible pixels then take its twin.
    indices, alpha = Image.frombytes("LA", size, bytes(indexed)).split()
    transparent = alpha.point([255] + [0] * 255)
    if transparent.getbbox() is None:
        return indices.tobytes(), None
    used = indices.histogram(mask=alpha)
    free = next((i for i, count in enumerate(used) if count == 0), None)
    if free is None:
        free, twin = spare
        indices = indices.point([twin if i == free else i for i in range(256)])
    indices.paste(free, mask=transparent)
    return indices.tobytes(), free


class VantrelDecoder(ImageFile.PyDecoder):
    """Decodes the whole file, once, when the image is loaded."""

    _pulls_fd = True

    def decode(self, buffer):
        image, has_mask, spare, bound = self.args
        size = (self.state.xsize, self.state.ysize)
        mask = bytearray(size[0] * size[1]) if has_mask else None
        data = self.fd.read(bound)
        if spare is None:
            self.set_as_raw(bytes(_decode(data, "RGBA", size, mask)), "RGBA")
        else:
            indices, transparent = _as_p(_decode(data, "PA", size, mask), size, spare)
            if transparent is not None:
                image.info["transparency"] = transparent
            self.set_as_raw(indices, "P")
        if mask is not None:
            image._take_mask(mask)
        return -1, 0


def _save_arguments(im):
    params = im.encoderinfo
    store_type = params.get("store_type", im.info.get("store_type", 9))
    if "mask" in params:
        mask = params["mask"]
    else:
        # crop, resize and thumbnail keep info as it was: a mask of another
        # size belongs to the pixels before them, not to these.
        mask = im.info.get("mask")
        if mask is not None and mask.size != im.size:
            # Said, not silent, when the file loses some team colour.
            if mask.getbbox() is not None:
                warnings.warn(f"the team-colour mask in info is {mask.size}, the image {im.size}: "
                              "saved without team colour (mask= gives one that fits)", stacklevel=4)
            mask = None
    if mask is not None:
        if mask.size != im.size:
            raise ValueError(f"mask size {mask.size} does not match image size {im.size}")
        mask = mask.convert("L").tobytes()
    return dict(
        store_type=int(store_type),
        mask=mask,
        quantize=params.get("quantize", "auto"),
        quantizer=params.get("quantizer", "quality"),
        dither=bool(params.get("dither", False)),
        palette_depth=int(params.get("palette_depth", 32)),
        shared_palette=params.get("shared_palette"),
    )


def _palette_of(im):
    # Entries of red, green, blue, opacity, in the image's palette order. An
    # RGBA palette holds the opacities itself, an RGB one in info. Pixels may
    # use indices beyond the palette's own entries, which Pillow shows in
    # colours of its own making; the file gets those, as Pillow shows them.
    own = _own_palette_of(im)
    count = len(own) // 4
    used = im.getextrema()[1] + 1 if im.width and im.height else 0
    if used <= count:
        return own
    strip = im.crop((0, 0, used - count, 1))  # keeps the image's palette as it is
    strip.putdata(range(count, used))
    return own + strip.convert("RGBA").tobytes()


def _own_palette_of(im):
    if im.palette is not None and im.palette.mode == "RGBA":
        return bytes(im.getpalette("RGBA"))
    rgb = im.getpalette("RGB") or []
    count = len(rgb) // 3
    alpha = [255] * count
    transparency = im.info.get("transparency")
    if isinstance(transparency, int) and transparency < count:
        alpha[transparency] = 0
    elif isinstance(transparency, (bytes, bytearray)):
        for i, a in enumerate(transparency[:count]):
            alpha[i] = a
    out = bytearray()
    for i in range(count):
        out += bytes(rgb[3 * i : 3 * i + 3]) + bytes([alpha[i]])
    return bytes(out)


def _save(im, fp, filename):
    arguments = _save_arguments(im)
    try:
        if im.mode == "P":
            data, _, losses, said = _vantrel.encode_detailed(im.tobytes(), im.width, im.height, mode="P",
                                                             palette=_palette_of(im), **arguments)
        else:
            rgba = im if im.mode == "RGBA" else im.convert("RGBA")
            data, _, losses, said = _vantrel.encode_detailed(rgba.tobytes(), im.width, im.height, mode="RGBA",
                                                             **arguments)
    except _vantrel.Error as failure:
        # Only quantize=False gets here: one sentence, the way out in it.
        if failure.kind != "too_many_colors":
            raise
        raise ValueError("more than 256 colours, too many for the exact palette of quantize=False; "
                         "without it (quantize='auto', the default) they are quantized") from failure
    if "partial_opacity" in losses:
        warnings.warn(said[losses.index("partial_opacity")], stacklevel=3)
    fp.write(data)


Image.register_open(FORMAT, VantrelImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extension(FORMAT, ".rle")
Image.register_mime(FORMAT, "image/x-vantrel-rle")
Image.register_decoder(FORMAT, VantrelDecoder)
