"""The Pillow plugin: Image.open and Image.save as with any other format."""

import io
import struct
import warnings

import numpy
import pytest
from PIL import Image, UnidentifiedImageError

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
    # (Paletted files are decoded, and so checked, by Image.open already.)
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
        # Resampling makes partial opacities, which type 9 keeps in 5 bits.
        difference = numpy.asarray(back.convert("RGBA"), int) - numpy.asarray(edited.convert("RGBA"))
        assert numpy.abs(difference).max() <= 8
    visible = numpy.asarray(edited.convert("RGBA"))[..., 3] > 0
    with Image.open(tmp_path / "with-mask.rle") as back:
        assert (numpy.asarray(back.info["mask"])[visible] == 1).all()


@pytest.mark.parametrize("store_type", [1, 9])
def test_p_image_with_an_rgba_palette_keeps_its_opacities(store_type):
    im = Image.new("P", (4, 1))
    im.putpalette([255, 0, 0, 255, 0, 255, 0, 0, 0, 0, 255, 128, 9, 9, 9, 255], "RGBA")
    im.putdata([0, 1, 2, 3])
    out = io.BytesIO()
    im.save(out, "VANTREL", store_type=store_type)
    back = numpy.asarray(vantrel.read(out.getvalue()).pixels)
    expected = [255, 0, 255 if store_type == 1 else 132, 255]  # type 1 has no partial opacity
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
