"""The RLE sprite format for Pillow: Image.open, Image.save and friends.

Imported by ``import vantrel``. Store type 1 opens as mode P with the file's
own palette, in its order, whenever that is lossless (every transparent pixel
then takes an index no visible pixel uses, named by info["transparency"]);
everything else opens as RGBA. The team-colour plane of the paletted store
types is info["mask"], an L image (None for the other types), the file's
description info["description"] and its store type info["store_type"].

Paletted files are decoded when opened, because whether P is lossless and
what the mask holds depend on the pixels; the other store types decode
lazily, on load(); verify() decodes them as well, since only decoding checks
the rows, and raises OSError for a broken file. Image.MAX_IMAGE_PIXELS is
honoured as by Pillow's own formats: a warning above it,
DecompressionBombError above twice it.

Saving: im.save("x.rle", store_type=9, quantize=False | True | "auto",
quantizer="quality" | "octree", dither=False, palette_depth=32,
mask=L_image). A P image keeps its palette order; without a mask argument the
image's own info["mask"] is used, so an opened sprite saves back with it
(unless a crop, resize or thumbnail changed the image's size: that mask no
longer fits, the image is saved without team colour and a warning says so,
and mask= gives one that does).
"""

import warnings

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
    limit = Image.MAX_IMAGE_PIXELS
    return None if limit is None else 2 * limit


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
            # this message; the paletted decode below would fail first.
            raise SyntaxError("not identified by this driver")
        self._size = (info.width, info.height)
        self.info["description"] = info.description
        self.info["store_type"] = info.store_type
        self.info["mask"] = None
        mode, decoded = "RGBA", ()
        if info.has_mask:
            mode, decoded = self._decode_paletted(info)
        self._set_mode(mode)
        self.tile = [(FORMAT, (0, 0) + self.size, 0, decoded)]

    def verify(self):
        # Only decoding checks the rows; paletted files were decoded on open.
        # Broken data raises OSError, as load() does.
        if self.fp is None:
            raise RuntimeError("verify must be called directly after open")
        try:
            if self.tile and not self.tile[0][3]:
                self.fp.seek(0)
                _decode(self.fp.read(), "RGBA", self.size)
        finally:
            super().verify()

    def _set_mode(self, mode):
        # Pillow 10 keeps the mode in _mode behind a read-only property.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = mode
        else:
            self.mode = mode

    def _decode_paletted(self, info):
        self.fp.seek(0)
        indexed = _decode(self.fp.read(), "PA", self.size)
        self.info["mask"] = _plane_image(indexed.mask, self.size)
        as_p = indexed._indexed() if info.store_type == 1 else None
        if as_p is None:
            self.fp.seek(0)
            return "RGBA", ("RGBA", _decode(self.fp.read(), "RGBA", self.size).tobytes())
        indices, transparent = as_p
        self.palette = ImagePalette.raw("RGB", _rgb_of(info.palette))
        if transparent is not None:
            self.info["transparency"] = transparent
        return "P", ("P", indices)


def _decode(data, mode, size):
    # Failures surface as Pillow's own do: OSError for broken data, with the
    # library's error (and its kind) as the cause.
    try:
        return _vantrel.read(data, max_pixels=_pixel_limit(), mode=mode)
    except _vantrel.LimitError as failure:
        raise Image.DecompressionBombError(
            f"Image size ({size[0] * size[1]} pixels) exceeds limit of "
            f"{_pixel_limit()} pixels, could be decompression bomb DOS attack."
        ) from failure
    except _vantrel.Error as failure:
        raise OSError(str(failure)) from failure


def _rgb_of(palette):
    # The file's entries are red, green, blue, team colour.
    return b"".join(palette[i : i + 3] for i in range(0, len(palette), 4))


def _plane_image(plane, size):
    if plane is None:
        return None
    return Image.frombytes("L", size, bytes(memoryview(plane)))


class VantrelDecoder(ImageFile.PyDecoder):
    """Decodes the whole file at once; paletted files arrive decoded already."""

    _pulls_fd = True

    def decode(self, buffer):
        if self.args:
            rawmode, data = self.args
        else:
            data = _decode(self.fd.read(), "RGBA", (self.state.xsize, self.state.ysize)).tobytes()
            rawmode = "RGBA"
        self.set_as_raw(data, rawmode)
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
        quantize=params.get("quantize", False),
        quantizer=params.get("quantizer", "quality"),
        dither=bool(params.get("dither", False)),
        palette_depth=int(params.get("palette_depth", 32)),
    )


def _palette_of(im):
    # Entries of red, green, blue, opacity, in the image's palette order. An
    # RGBA palette holds the opacities itself, an RGB one in info.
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
    if im.mode == "P":
        data = _vantrel.encode(im.tobytes(), im.width, im.height, mode="P", palette=_palette_of(im), **arguments)
    else:
        rgba = im if im.mode == "RGBA" else im.convert("RGBA")
        data = _vantrel.encode(rgba.tobytes(), im.width, im.height, mode="RGBA", **arguments)
    fp.write(data)


Image.register_open(FORMAT, VantrelImageFile, _accept)
Image.register_save(FORMAT, _save)
Image.register_extension(FORMAT, ".rle")
Image.register_mime(FORMAT, "image/x-vantrel-rle")
Image.register_decoder(FORMAT, VantrelDecoder)
