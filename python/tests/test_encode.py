"""vantrel.encode and vantrel.write give the tool's bytes for the same options."""

import os

import numpy
import pytest
from PIL import Image

import vantrel
from conftest import run_tool


def sprite(width=20, height=14, seed=3):
    """RGBA pixels with a transparent border, some colours, partial opacity."""
    rng = numpy.random.default_rng(seed)
    rgba = numpy.zeros((height, width, 4), numpy.uint8)
    colours = rng.integers(0, 256, (6, 3), dtype=numpy.uint8)
    inner = rgba[2:-2, 2:-2]
    inner[..., :3] = colours[rng.integers(0, 6, inner.shape[:2])]
    inner[..., 3] = 255
    inner[0, :, 3] = 128
    return rgba


OPTIONS = [
    (1, {}),
    (3, {}),
    (6, {}),
    (7, {}),
    (8, {}),
    (9, {}),
    (9, {"palette_depth": 16}),
    (9, {"dither": True}),
    (9, {"quantize": True, "quantizer": "octree"}),
    (9, {"quantize": True}),
    (9, {"quantize": True, "dither": True}),
    (1, {"quantize": "auto"}),
    (9, {"quantize": "auto", "quantizer": "octree"}),
]


def tool_arguments(store_type, options):
    args = ["--type", store_type]
    if options.get("palette_depth"):
        args += ["--palette-depth", options["palette_depth"]]
    if options.get("dither"):
        args.append("--dither")
    # vantrel.encode keeps the exact palette unless asked; the tool's default
    # is the automatic one.
    if options.get("quantize") == "auto":
        args += ["--quantize", "auto"]
    elif options.get("quantize"):
        args += ["--quantize"]
    else:
        args += ["--quantize", "never"]
    if options.get("quantize") and options.get("quantizer") == "octree":
        args += ["--quantizer", "octree"]
    return args


@pytest.mark.parametrize("store_type, options", OPTIONS, ids=[f"type{t}-" + ("-".join(f"{k}={v}" for k, v in o.items()) or "plain") for t, o in OPTIONS])
def test_encode_matches_the_tool(store_type, options, tool, tmp_path):
    rgba = sprite()
    if store_type == 1:
        rgba[..., 3] = numpy.where(rgba[..., 3] > 0, 255, 0)
    png = tmp_path / "in.png"
    Image.fromarray(rgba, "RGBA").save(png)
    expected = tmp_path / "tool.rle"
    run_tool(tool, "encode", png, "-o", expected, "--no-mask", *tool_arguments(store_type, options))
    data = vantrel.encode(rgba, rgba.shape[1], rgba.shape[0], store_type=store_type, **options)
    assert data == expected.read_bytes()
    written = tmp_path / "written.rle"
    vantrel.write(written, rgba.tobytes(), rgba.shape[1], rgba.shape[0], store_type=store_type, **options)
    assert written.read_bytes() == data


@pytest.mark.parametrize("quantizer", ["quality", "octree"])
def test_auto_falls_back_to_the_chosen_quantizer(quantizer):
    rng = numpy.random.default_rng(5)
    rgba = rng.integers(0, 256, (30, 40, 4), dtype=numpy.uint8)
    rgba[..., 3] = 255  # 1200 pixels of about as many colours: too many for an exact palette
    automatic = vantrel.encode(rgba, 40, 30, store_type=9, quantize="auto", quantizer=quantizer)
    assert automatic == vantrel.encode(rgba, 40, 30, store_type=9, quantize=True, quantizer=quantizer)


def test_round_trip_keeps_pixels_and_mask():
    rgba = sprite()
    mask = numpy.zeros(rgba.shape[:2], numpy.uint8)
    mask[4:8, 4:8] = 127
    data = vantrel.encode(rgba, rgba.shape[1], rgba.shape[0], store_type=9, mask=mask)
    back = vantrel.read(data)
    visible = rgba[..., 3] > 0
    numpy.testing.assert_array_equal(numpy.asarray(back.pixels)[visible][:, :3], rgba[visible][:, :3])
    numpy.testing.assert_array_equal(numpy.asarray(back.mask), numpy.where(visible, mask, 0))


def test_indexed_input_keeps_its_palette_order():
    width, height = 8, 4
    indices = numpy.arange(width * height, dtype=numpy.uint8).reshape(height, width) % 5
    palette = bytes([200, 0, 0, 255, 0, 200, 0, 255, 0, 0, 200, 255, 9, 9, 9, 255, 250, 250, 250, 255])
    data = vantrel.encode(indices, width, height, store_type=1, mode="P", palette=palette)
    back = vantrel.read(data, mode="PA")
    numpy.testing.assert_array_equal(numpy.asarray(back.pixels)[..., 0], indices)
    assert back.palette[:20] == bytes(b if i % 4 != 3 else 0 for i, b in enumerate(palette))


@pytest.mark.parametrize("as_bytes", [False, True], ids=["str", "bytes"])
def test_write_takes_any_file_name_read_takes(as_bytes, tmp_path):
    # A name that is not UTF-8 (old archives, other locales): a str with
    # surrogate escapes, as os.listdir gives it, or the bytes themselves.
    name = os.fsencode(tmp_path) + b"/sprite-\xe9\xff.rle"
    path = name if as_bytes else os.fsdecode(name)
    rgba = sprite()
    vantrel.write(path, rgba, rgba.shape[1], rgba.shape[0], store_type=3)
    assert os.path.exists(name)
    assert vantrel.read(os.fsdecode(name)).size == (rgba.shape[1], rgba.shape[0])


@pytest.mark.parametrize(
    "mode, shape, palette",
    [("RGBA", (3, 5, 4), None), ("BGRA", (3, 5, 4), None), ("PA", (3, 5, 2), bytes(4 * 4)), ("P", (3, 5), bytes(4 * 4))],
)
def test_an_array_gives_its_own_width_and_height(mode, shape, palette, tmp_path):
    pixels = numpy.full(shape, 255, numpy.uint8) if mode != "P" and mode != "PA" else numpy.zeros(shape, numpy.uint8)
    if mode == "PA":
        pixels[..., 1] = 255
    data = vantrel.encode(pixels, store_type=9, mode=mode, palette=palette)
    assert data == vantrel.encode(pixels, 5, 3, store_type=9, mode=mode, palette=palette)
    assert (vantrel.read(data).width, vantrel.read(data).height) == (5, 3)
    vantrel.write(tmp_path / "a.rle", pixels, store_type=9, mode=mode, palette=palette)
    assert (tmp_path / "a.rle").read_bytes() == data


@pytest.mark.parametrize(
    "pixels, size",
    [
        (numpy.zeros((3, 5, 3), numpy.uint8), {}),
        (bytes(60), {}),
        (numpy.zeros((3, 5, 4), numpy.uint8), {"width": 5}),
    ],
    ids=["three channels", "bytes without a size", "width alone"],
)
def test_a_size_that_cannot_be_told_is_refused(pixels, size):
    with pytest.raises(TypeError):
        vantrel.encode(pixels, store_type=9, **size)
