"""The Pillow plugin: Image.open and Image.save as with any other format."""

import io
import struct
import subprocess
import sys
import warnings

import numpy
import pytest
from PIL import Image, ImageFile, UnidentifiedImageError

import vantrel  # noqa: F401  registers the plugin
from conftest import example_files

EXAMPLES = example_files()


@pytest.mark.parametrize("source", EXAMPLES, ids=lambda p: p.name)
def test_open_matches_read(source):
    sprite = vantrel.read(source)
    with Image.open(source) as im:
        assert im.format == "VANTREL" and im.size == sprite.size
        assert im.info["store_type"] == sprite.store_type
        assert im.info["description"] == sprite.description
        numpy.testing.assert_array_equal(numpy.asarray(im.convert("RGBA")), numpy.asarray(sprite.pixels))
        if sprite.has_mask:
            numpy.testing.assert_array_equal(numpy.asarray(im.info["mask"]), numpy.asarray(sprite.mask))
        else:
            assert im.info["mask"] is None


def test_type_1_opens_with_its_own_palette(tmp_path):
    indices = numpy.array([[0, 1, 2, 3], [3, 2, 1, 0]], numpy.uint8)
    palette = bytes([10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 1, 2, 3, 255])
    path = tmp_path / "p.rle"
    path.write_bytes(vantrel.encode(indices, 4, 2, store_type=1, mode="P", palette=palette))
    with Image.open(path) as im:
        assert im.mode == "P"
        numpy.testing.assert_array_equal(numpy.asarray(im), indices)
        assert im.getpalette()[:12] == [10, 20, 30, 40, 50, 60, 70, 80, 90, 1, 2, 3]
        assert "transparency" not in im.info


def test_p_image_saves_in_its_palette_order_and_back(tmp_path):
    im = Image.new("P", (6, 3))
    im.putpalette([255, 0, 0, 0, 255, 0, 0, 0, 255, 7, 7, 7])
    im.putdata([3, 2, 1, 0, 1, 2] * 3)
    im.info["transparency"] = 3
    path = tmp_path / "order.rle"
    im.save(path, store_type=1)
    with Image.open(path) as back:
        assert back.mode == "P"
        assert back.getpalette()[:9] == [255, 0, 0, 0, 255, 0, 0, 0, 255]
        rgba = numpy.asarray(back.convert("RGBA"))
        numpy.testing.assert_array_equal(rgba, numpy.asarray(im.convert("RGBA")))


@pytest.mark.parametrize("store_type", [1, 3, 6, 7, 8, 9])
def test_save_and_reopen_every_store_type(store_type, tmp_path):
    rgba = numpy.zeros((10, 12, 4), numpy.uint8)
    rgba[2:8, 3:9] = (200, 100, 50, 255)
    mask = Image.new("L", (12, 10))
    path = tmp_path / f"t{store_type}.rle"
    Image.fromarray(rgba, "RGBA").save(path, store_type=store_type, mask=mask)
    with Image.open(path) as back:
        assert back.info["store_type"] == store_type
        alpha = numpy.asarray(back.convert("RGBA"))[..., 3]
        numpy.testing.assert_array_equal(alpha > 0, rgba[..., 3] > 0)


def test_an_opened_sprite_saves_back_with_its_mask(tmp_path):
    gem = next(p for p in EXAMPLES if p.name == "gem.rle")
    with Image.open(gem) as im:
        im.save(tmp_path / "again.rle")
        expected_mask = numpy.asarray(im.info["mask"])
    with Image.open(tmp_path / "again.rle") as back:
        assert back.info["store_type"] == 9
        numpy.testing.assert_array_equal(numpy.asarray(back.info["mask"]), expected_mask)


def test_thumbnail_convert_and_png(tmp_path):
    with Image.open(EXAMPLES[0]) as im:
        im.thumbnail((8, 8))
        assert max(im.size) <= 8
        im.convert("RGB").save(tmp_path / "t.png")
    assert Image.open(tmp_path / "t.png").format == "PNG"


def test_loading_is_lazy():
    # A type 3 file is decoded only when its pixels are asked for: a file
    # whose rows are cut still opens, and fails on load.
    data = vantrel.encode(bytes([9, 9, 9, 255] * 16), 4, 4, store_type=3)
    with Image.open(io.BytesIO(data[:-3])) as im:
        assert im.size == (4, 4)
        with pytest.raises(OSError):
            im.load()


def utah_like():
    return bytes([0x52, 0xCC]) + bytes(30)


NOT_OURS = [
    ("png", lambda: _png_bytes()),
    ("another rle format", utah_like),
    ("RL with a bad store type", lambda: b"RL" + struct.pack("<IIIIH", 0, 2, 2, 4, 0) + bytes(16)),
]


def _png_bytes():
    out = io.BytesIO()
    Image.new("RGBA", (2, 2)).save(out, "PNG")
    return out.getvalue()


@pytest.mark.parametrize("make", [c[1] for c in NOT_OURS], ids=[c[0] for c in NOT_OURS])
def test_other_files_are_not_claimed(make):
    data = make()
    try:
        with Image.open(io.BytesIO(data)) as im:
            assert im.format != "VANTREL"
    except UnidentifiedImageError:
        pass


@pytest.mark.parametrize("store_type", [1, 3, 9])
@pytest.mark.parametrize("size", [(5, 0), (0, 5), (0, 0)])
def test_empty_images_are_not_identified(store_type, size):
    # Valid files, but Pillow has no empty images: Image.open refuses them
    # as it does any file no plugin takes, whatever the store type.
    data = vantrel.encode(b"", *size, store_type=store_type)
    assert vantrel.read(data).size == size
    with pytest.raises(UnidentifiedImageError):
        Image.open(io.BytesIO(data))


@pytest.fixture
def pixel_limit():
    saved = Image.MAX_IMAGE_PIXELS
    yield
    Image.MAX_IMAGE_PIXELS = saved


@pytest.mark.parametrize("store_type", [3, 9])
def test_max_image_pixels(store_type, pixel_limit):
    data = vantrel.encode(bytes([5, 6, 7, 255] * 100), 10, 10, store_type=store_type)
    Image.MAX_IMAGE_PIXELS = 60  # warn above 60, refuse above 120
    with pytest.warns(Image.DecompressionBombWarning):
        Image.open(io.BytesIO(data)).load()
    Image.MAX_IMAGE_PIXELS = 40
    with pytest.raises(Image.DecompressionBombError):
        Image.open(io.BytesIO(data))
    Image.MAX_IMAGE_PIXELS = 100
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        Image.open(io.BytesIO(data)).load()


def test_no_max_image_pixels_lifts_the_librarys_limit_too(pixel_limit):
    # A header of 1048576 x 171 pixels, beyond the library's default, and no
    # rows: with Pillow's limit lifted the library's is too, so loading
    # finds the rows missing rather than the picture too large.
    head = b"RL" + struct.pack("<IIIIH", 0, 1 << 20, 171, 3, 0)
    Image.MAX_IMAGE_PIXELS = None
    with Image.open(io.BytesIO(head)) as im:
        with pytest.raises(OSError, match="image file is truncated"):
            im.load()


class _CountingFile(io.BytesIO):
    # Counts the bytes read from it.
    def __init__(self, data):
        super().__init__(data)
        self.taken = 0

    def read(self, size=-1):
        chunk = super().read(size)
        self.taken += len(chunk)
        return chunk


def test_loading_and_verify_read_no_further_than_the_picture_allows():
    # A sprite followed by 8 MiB: neither load() nor verify() reads on past
    # the largest file of a 10 x 10 picture.
    data = vantrel.encode(bytes([5, 6, 7, 255] * 100), 10, 10, store_type=3)
    for use in (Image.Image.load, Image.Image.verify):
        fp = _CountingFile(data + bytes(8 << 20))
        with Image.open(fp) as im:
            use(im)
        assert fp.taken < 1 << 16


@pytest.mark.parametrize("store_type", [1, 3, 6, 7, 8, 9])
def test_verify_checks_the_rows(store_type, tmp_path):
    # verify() is how pipelines check an upload without keeping its pixels:
    # a cut file must fail it for every store type, a whole one pass it and
    # have its file closed.
    data = vantrel.encode(bytes([9, 200, 9, 255] * 64), 8, 8, store_type=store_type)
    path = tmp_path / "whole.rle"
    path.write_bytes(data)
    im = Image.open(path)
    im.verify()
    assert im.fp is None
    with pytest.raises(OSError, match="Unexpected end of file."):
        Image.open(io.BytesIO(data[:-3])).verify()


@pytest.mark.parametrize("edit", ["thumbnail", "crop", "resize"])
def test_an_edited_sprite_saves_without_the_old_mask(edit, tmp_path):
    # Pillow's crop, resize and thumbnail keep info["mask"] at the old size;
    # saving uses it only while it fits (and warns that it drops it), and an
    # explicit mask must fit.
    gem = next(p for p in EXAMPLES if p.name == "gem.rle")
    with Image.open(gem) as im:
        if edit == "thumbnail":
            im.thumbnail((10, 10))
            edited = im
        else:
            edited = im.crop((2, 3, 14, 20)) if edit == "crop" else im.resize((30, 12))
        with pytest.warns(UserWarning, match="saved without team colour"):
            edited.save(tmp_path / "edited.rle")
        with pytest.raises(ValueError, match="mask size"):
            edited.save(tmp_path / "refused.rle", mask=im.info["mask"])
        team = Image.new("L", edited.size, 1)
        edited.save(tmp_path / "with-mask.rle", mask=team)
    with Image.open(tmp_path / "edited.rle") as back:
        assert back.size == edited.size and back.info["store_type"] == 9
        # Resampling makes partial opacities, which type 9 keeps in 5 bits;
        # the colour stored for such a pixel is the one that shows best at the
        # opacity kept, so what shows (colour times opacity) is held close.
        def shown(image):
            rgba = numpy.asarray(image.convert("RGBA"), float)
            return numpy.dstack([rgba[..., :3] * rgba[..., 3:] / 255, rgba[..., 3]])
        assert numpy.abs(shown(back) - shown(edited)).max() <= 8
    with Image.open(tmp_path / "with-mask.rle") as back:
        # Every pixel that shows carries the mask's value (one whose opacity
        # rounds to none in 5 bits shows nothing, and keeps none).
        visible = numpy.asarray(back.convert("RGBA"))[..., 3] > 0
        assert visible.sum() > 0
        assert (numpy.asarray(back.info["mask"])[visible] == 1).all()


@pytest.mark.parametrize("store_type", [1, 9])
def test_p_image_with_an_rgba_palette_keeps_its_opacities(store_type):
    im = Image.new("P", (4, 1))
    im.putpalette([255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 9, 9, 9, 255], "RGBA")
    im.putdata([0, 1, 2, 3])
    out = io.BytesIO()
    if store_type == 1:  # type 1 has no partial opacity, and says so
        with pytest.warns(UserWarning, match="keeps no partial opacity"):
            im.save(out, "VANTREL", store_type=store_type)
    else:
        im.save(out, "VANTREL", store_type=store_type)
    back = numpy.asarray(vantrel.read(out.getvalue()).pixels)
    expected = [255, 0, 255 if store_type == 1 else 132, 255]
    assert back[0, :, 3].tolist() == expected
    assert back[0, 0, :3].tolist() == [255, 0, 0]


def test_an_edited_sprite_without_team_colour_saves_quietly(tmp_path):
    gem = next(p for p in EXAMPLES if p.name == "gem.rle")
    with Image.open(gem) as im:
        edited = im.crop((2, 3, 14, 20))
        edited.info["mask"] = Image.new("L", im.size, 0)  # nothing to lose
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            edited.save(tmp_path / "edited.rle")


def _rows_of_colours(store_type, width=200, height=16):
    # Row y all of one colour, opaque, so that a cut file's rows tell how far it went.
    rgba = numpy.zeros((height, width, 4), numpy.uint8)
    for y in range(height):
        rgba[y] = (15 * y, 200 - 10 * y, 90, 255)
    return rgba, vantrel.encode(rgba, width, height, store_type=store_type)


class _Decodes:
    """Counts the library's decodes while it is in place."""

    def __init__(self, monkeypatch):
        self.count = 0
        for name in ("read", "_decode_into"):
            original = getattr(vantrel._vantrel, name)

            def counted(*args, _original=original, **kwargs):
                self.count += 1
                return _original(*args, **kwargs)

            monkeypatch.setattr(vantrel._vantrel, name, counted)


@pytest.mark.parametrize("store_type", [1, 3, 6, 7, 8, 9])
def test_open_reads_the_header_and_load_decodes_once(store_type, monkeypatch):
    # Services call Image.open(f).size to sniff uploads: it must not decode,
    # whatever the store type, and load() decodes once, mask included.
    _, data = _rows_of_colours(store_type)
    decodes = _Decodes(monkeypatch)
    with Image.open(io.BytesIO(data)) as im:
        assert im.size == (200, 16) and decodes.count == 0
        im.load()
        assert decodes.count == 1
        im.info["mask"]
        assert decodes.count == 1
        assert (im.info["mask"] is None) == (store_type not in (1, 9))


def test_a_huge_sprite_opens_in_little_memory(tmp_path):
    # 13000 x 13000 pixels of type 9 in 1.3 MB, every row transparent but its
    # last pixel: its size is known in far less address space than decoding
    # it would need (845 MB).
    side = 13000
    row = bytes([255, 0] * 50 + [249, 1, 0])
    palette = struct.pack("<I", 5) + bytes([0, 0, 255, 0]) + bytes(4 * 255)
    table = b"".join(struct.pack("<I", 4 * side + i * len(row)) for i in range(side))
    body = table + row * side
    path = tmp_path / "huge.rle"
    path.write_bytes(b"RL" + struct.pack("<IIIIH", len(body), side, side, 9, 256) + palette + body)
    script = (
        "import resource, sys\n"
        "from PIL import Image\n"
        "import vantrel\n"
        "resource.setrlimit(resource.RLIMIT_AS, (300 << 20, 300 << 20))\n"
        "with Image.open(sys.argv[1]) as im:\n"
        "    print(im.size, im.mode)\n"
    )
    done = subprocess.run([sys.executable, "-c", script, str(path)], capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout == "(13000, 13000) RGBA\n"


@pytest.mark.parametrize("store_type", [1, 3, 8, 9])
def test_a_cut_file_opens_and_fails_on_load_as_pillows_formats_do(store_type):
    rgba, data = _rows_of_colours(store_type)
    cut = data[: len(data) - 20]
    with Image.open(io.BytesIO(cut)) as im:
        assert im.size == (200, 16)
        with pytest.raises(OSError, match="image file is truncated") as raised:
            im.load()
        assert isinstance(raised.value.__cause__, vantrel.Error)
        assert raised.value.__cause__.kind == "truncated"


@pytest.fixture
def load_truncated():
    saved = ImageFile.LOAD_TRUNCATED_IMAGES
    ImageFile.LOAD_TRUNCATED_IMAGES = True
    yield
    ImageFile.LOAD_TRUNCATED_IMAGES = saved


@pytest.mark.parametrize("store_type", [1, 3, 8, 9])
def test_a_cut_file_loads_the_rows_it_holds_when_pillow_is_told_to(store_type, load_truncated):
    rgba, data = _rows_of_colours(store_type)
    whole = numpy.asarray(vantrel.read(data).pixels)
    with Image.open(io.BytesIO(data[: len(data) // 2])) as im:
        im.load()
        got = numpy.asarray(im.convert("RGBA"))
    complete = [y for y in range(16) if (got[y] == whole[y]).all()]
    assert complete[:3] == [0, 1, 2]  # the rows before the cut
    assert (got[15][..., 3] == 0).all()  # and nothing after it


def _type_1_using_every_entry(entries):
    # Indices 0 to 255 each once, then one transparent pixel.
    palette = b"".join(bytes(entry) + b"\xff" for entry in entries)
    pairs = bytes(b for i in range(256) for b in (i, 255)) + bytes([0, 0])
    return vantrel.encode(pairs, 257, 1, store_type=1, mode="PA", palette=palette)


def test_type_1_is_p_when_its_palette_has_a_spare_entry():
    # Entry 255 is entry 7 again: it stands for the transparent pixel, and
    # its visible pixel takes entry 7, which shows the same.
    entries = [(i, 255 - i, i // 2) for i in range(255)] + [(7, 248, 3)]
    data = _type_1_using_every_entry(entries)
    with Image.open(io.BytesIO(data)) as im:
        assert im.mode == "P"
        indices = numpy.asarray(im)
        assert im.info["transparency"] == 255
        assert indices[0, 255] == 7 and indices[0, 256] == 255
        expected = numpy.asarray(vantrel.read(data).pixels)
        numpy.testing.assert_array_equal(numpy.asarray(im.convert("RGBA"))[..., 3], expected[..., 3])
        numpy.testing.assert_array_equal(numpy.asarray(im.convert("RGB"))[0, :256], expected[0, :256, :3])


def test_type_1_without_a_spare_entry_opens_as_rgba():
    entries = [(i, 255 - i, i // 2) for i in range(256)]
    data = _type_1_using_every_entry(entries)
    with Image.open(io.BytesIO(data)) as im:
        assert im.mode == "RGBA"
        numpy.testing.assert_array_equal(numpy.asarray(im), numpy.asarray(vantrel.read(data).pixels))


@pytest.mark.parametrize("store_type", [1, 9])
@pytest.mark.parametrize("palette_mode", ["RGB", "RGBA"])
def test_indices_beyond_a_short_palette_save_as_pillow_shows_them(store_type, palette_mode, tmp_path):
    # A palette of two entries and pixels 0, 1, 5 and 200: Pillow shows 5 and
    # 200 in colours of its own, and the file must show them so, not make
    # them transparent.
    im = Image.new("P", (4, 1))
    im.putpalette([255, 0, 0, 255, 0, 255, 0, 255] if palette_mode == "RGBA" else [255, 0, 0, 0, 255, 0],
                  palette_mode)
    im.putdata([0, 1, 5, 200])
    shown = numpy.asarray(im.convert("RGBA"))
    assert (shown[..., 3] == 255).all()
    im.save(tmp_path / "short.rle", store_type=store_type)
    numpy.testing.assert_array_equal(numpy.asarray(vantrel.read(tmp_path / "short.rle").pixels), shown)


def many_colours():
    data = bytes(c for i in range(300) for c in (i % 256, i // 256, 7, 255))
    return Image.frombytes("RGBA", (20, 15), data)


def test_save_quantizes_where_the_colours_do_not_fit(tmp_path):
    many_colours().save(tmp_path / "many.rle")
    with Image.open(tmp_path / "many.rle") as back:
        assert back.size == (20, 15)
    few = Image.new("RGBA", (4, 4), (10, 20, 30, 255))
    few.save(tmp_path / "few.rle", quantize=False)
    few.save(tmp_path / "few-auto.rle")
    assert (tmp_path / "few.rle").read_bytes() == (tmp_path / "few-auto.rle").read_bytes()


def test_the_exact_palette_when_demanded_fails_with_the_way_out(tmp_path):
    with pytest.raises(ValueError) as caught:
        many_colours().save(tmp_path / "many.rle", quantize=False)
    assert str(caught.value) == ("more than 256 colours, too many for the exact palette of quantize=False; "
                                 "without it (quantize='auto', the default) they are quantized")


@pytest.mark.parametrize(
    "options, became",
    [({"store_type": 3}, "opaque"), ({"store_type": 1, "dither": True}, "a pattern of opaque and transparent ones"),
     ({"store_type": 9}, None), ({"store_type": 8, "dither": True}, None)],
)
def test_partial_opacity_a_type_cannot_keep_is_warned(options, became, tmp_path):
    cloud = Image.new("RGBA", (8, 8), (200, 200, 255, 168))
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        cloud.save(tmp_path / "cloud.rle", **options)
    said = [str(w.message) for w in caught]
    if became is None:
        assert said == []
    else:
        assert said == [f"type {options['store_type']} keeps no partial opacity: partly transparent pixels "
                        f"became {became} (types 8 and 9 keep 5-bit opacity)"]


def test_encode_detailed_tells_the_palette_and_the_losses():
    cloud = numpy.full((4, 4, 4), 168, numpy.uint8)
    data, palette, losses, warnings = vantrel.encode_detailed(cloud, store_type=3)
    assert data == vantrel.encode(cloud, store_type=3)
    assert (palette, losses) == (None, ["partial_opacity"])
    assert warnings == ["type 3 keeps no partial opacity: partly transparent pixels became opaque "
                        "(types 8 and 9 keep 5-bit opacity)"]
    assert vantrel.encode_detailed(cloud, store_type=9)[1:] == ("exact", [], [])
    mask = numpy.ones((4, 4), numpy.uint8)
    _, _, losses, warnings = vantrel.encode_detailed(cloud, store_type=6, mask=mask)
    assert losses == ["colours", "mask"]
    assert warnings == ["type 6 stores shadows: every colour becomes black (types 3, 8 and 9 keep colours)",
                        "type 6 has no team colour: the mask is not stored (types 1 and 9 keep it)"]
