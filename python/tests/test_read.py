"""vantrel.read and vantrel.probe against the tool's own decoding."""

import threading

import numpy
import pytest
from PIL import Image

import vantrel
from conftest import example_files, run_tool

EXAMPLES = example_files()


def tool_decode(tool, source, tmp_path):
    """The tool's RGBA pixels and mask (zeros when it writes none) of source."""
    png = tmp_path / (source.stem + ".png")
    run_tool(tool, "decode", source, "-o", png)
    rgba = numpy.asarray(Image.open(png).convert("RGBA"))
    mask_png = tmp_path / (source.stem + ".mask.png")
    mask = numpy.asarray(Image.open(mask_png)) if mask_png.exists() else numpy.zeros(rgba.shape[:2], numpy.uint8)
    return rgba, mask


@pytest.mark.parametrize("source", EXAMPLES, ids=lambda p: p.name)
def test_read_matches_the_tool(source, tool, tmp_path):
    rgba, mask = tool_decode(tool, source, tmp_path)
    sprite = vantrel.read(source)
    assert sprite.size == (rgba.shape[1], rgba.shape[0])
    numpy.testing.assert_array_equal(numpy.asarray(sprite.pixels), rgba)
    if sprite.has_mask:
        numpy.testing.assert_array_equal(numpy.asarray(sprite.mask), mask)
    else:
        assert sprite.mask is None


@pytest.mark.parametrize("source", EXAMPLES, ids=lambda p: p.name)
def test_bytes_path_and_probe_agree(source):
    data = source.read_bytes()
    from_path, from_bytes = vantrel.read(str(source)), vantrel.read(memoryview(data))
    assert from_path.tobytes() == from_bytes.tobytes()
    header = vantrel.probe(data[: vantrel.PROBE_BYTES])
    for field in ("width", "height", "store_type", "description", "palette_depth", "color_count", "has_mask"):
        assert getattr(header, field) == getattr(from_path, field)
    assert vantrel.probe(source).description == from_path.description


def test_pixels_are_shared_not_copied():
    sprite = vantrel.read(EXAMPLES[0])
    first, second = numpy.asarray(sprite.pixels), numpy.asarray(sprite.pixels)
    assert first.shape == (sprite.height, sprite.width, 4) and first.dtype == numpy.uint8
    assert numpy.shares_memory(first, second)
    assert not first.flags.writeable
    del sprite  # the arrays keep the decoded image alive
    assert first.sum() == second.sum()


def test_bgra_and_pa_modes():
    gem = next(p for p in EXAMPLES if p.name == "gem.rle")
    rgba = numpy.asarray(vantrel.read(gem).pixels)
    bgra = numpy.asarray(vantrel.read(gem, mode="BGRA").pixels)
    numpy.testing.assert_array_equal(bgra[..., [2, 1, 0, 3]], rgba)
    indexed = vantrel.read(gem, mode="PA")
    pa = numpy.asarray(indexed.pixels)
    palette = numpy.frombuffer(indexed.palette, numpy.uint8).reshape(256, 4)
    visible = pa[..., 1] != 0
    numpy.testing.assert_array_equal(palette[pa[..., 0]][visible][:, :3], rgba[visible][:, :3])
    numpy.testing.assert_array_equal(pa[..., 1], rgba[..., 3])


def test_palette_only_for_paletted_files():
    by_type = {vantrel.probe(p).store_type: vantrel.probe(p) for p in EXAMPLES}
    assert len(by_type[9].palette) == 1024 and by_type[9].palette_depth == 32
    assert by_type[3].palette is None and by_type[3].palette_depth is None


def test_threads_decode_at_once():
    sources = [p.read_bytes() for p in EXAMPLES] * 8
    expected = [vantrel.read(d).tobytes() for d in sources]
    results = [None] * len(sources)

    def work(i):
        results[i] = vantrel.read(sources[i]).tobytes()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(sources))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert results == expected
