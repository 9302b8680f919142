"""vantrel.SharedPalette: one palette for many pictures, as the tool's
--shared-palette makes it, and its refusals."""

import io

import numpy
import pytest
from PIL import Image

import vantrel
from conftest import run_tool
from test_encode import sprite

FRAMES = [sprite(seed=3), sprite(24, 10, seed=8), sprite(16, 16, seed=11)]


def built(frames=FRAMES, **options):
    shared = vantrel.SharedPalette(**options)
    for frame in frames:
        shared.add(frame)
    shared.build()
    return shared


def test_frames_share_the_palette_block_the_tool_gives_them(tool, tmp_path):
    for i, frame in enumerate(FRAMES):
        Image.fromarray(frame, "RGBA").save(tmp_path / f"frame{i}.png")
    run_tool(tool, "encode", tmp_path, "-t", "9", "--shared-palette", "-o", tmp_path / "rle", "-q")
    shared = built()
    files = [vantrel.encode(frame, store_type=9, shared_palette=shared) for frame in FRAMES]
    for i, data in enumerate(files):
        assert data == (tmp_path / "rle" / f"frame{i}.rle").read_bytes()
        assert data[20:20 + 4 + 1024] == files[0][20:20 + 4 + 1024]
    detailed = vantrel.encode_detailed(FRAMES[1], store_type=9, shared_palette=shared)
    assert detailed[1] == "quantized"


def test_pillow_saves_with_a_shared_palette():
    shared = built()
    out = io.BytesIO()
    Image.fromarray(FRAMES[2], "RGBA").save(out, "VANTREL", store_type=9, shared_palette=shared)
    assert out.getvalue() == vantrel.encode(FRAMES[2], store_type=9, quantize="auto", shared_palette=shared)


def test_a_palette_is_built_once_and_used_only_built():
    shared = vantrel.SharedPalette()
    shared.add(FRAMES[0])
    assert not shared.built
    with pytest.raises(ValueError, match="not built yet"):
        vantrel.encode(FRAMES[0], store_type=9, shared_palette=shared)
    shared.build()
    assert shared.built
    # Encodings may be reading it by then: it never changes again.
    for change in (lambda: shared.add(FRAMES[1]), shared.build):
        with pytest.raises(vantrel.Error, match="The shared palette is already built.") as refused:
            change()
        assert refused.value.kind == "invalid_argument"


@pytest.mark.parametrize("call, error, text", [
    (lambda: vantrel.SharedPalette(24), vantrel.Error, "Unsupported RLE palette depth."),
    (lambda: vantrel.SharedPalette("32"), TypeError, ""),
    (lambda: vantrel.encode(FRAMES[0], store_type=9, shared_palette="palette"), TypeError,
     "shared_palette must be a vantrel.SharedPalette, not str"),
    # An array of the right byte count but not of bytes, as encode() refuses it.
    (lambda: vantrel.SharedPalette().add(numpy.zeros((14, 20), numpy.float32), 20, 14), TypeError,
     "pixels must hold uint8 values, not float32"),
])
def test_refusals(call, error, text):
    with pytest.raises(error, match=text):
        call()
